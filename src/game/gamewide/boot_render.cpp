#include "game/gamewide/boot_render.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "game/gamewide/boot_state.h"
#include "game/gamewide/game_draw.h"
#include "game/gamewide/graphics_device.h"
#include "game/gamewide/language.h"
#include "game/gamewide/named_pools.h"
#include "game/gamewide/render_frame.h"
#include "game/interface/ui_documents.h"
#include "game/interface/ui_frame.h"
#include "game/interface/ui_project.h"
#include "lib/interfacelib/kael_screen.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "lib/jolib/util/threads/thread.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "lib/lualib/lua_scripts/script_thread.h"
#include "lib/render_lib/rl_render_context.h"
#include "platform/os/os.h"
#include "platform/window/window.h"
#include "tkonline/ovra/online_shutdown.h"

namespace {

// ---- shared values ----

// Plain values written by one thread and read by the other: relaxed atomics
// give the same values without a data race.
std::atomic<float> g_boot_progress{0.0f};
std::atomic<bool> g_boot_flags[BOOT_FLAG_COUNT];

// ---- clock ----

uint32_t boot_system_now_ms()
{
    return static_cast<uint32_t>(os_perf_counter() / (os_perf_frequency() / 1000));
}

std::atomic<uint32_t (*)()> g_boot_now{boot_system_now_ms};
std::atomic<void (*)(uint32_t)> g_boot_sleep{os_sleep_ms};

uint32_t boot_now()
{
    return g_boot_now.load(std::memory_order_relaxed)();
}

void boot_sleep(uint32_t ms)
{
    g_boot_sleep.load(std::memory_order_relaxed)(ms);
}

// A time on the boot clock; comparisons allow for the clock's wrap.
struct boot_timer {
    uint32_t due = 0;
    bool set = false;
};

void boot_timer_set(boot_timer* t, uint32_t ms)
{
    t->due = boot_now() + ms;
    t->set = true;
}

int32_t boot_timer_left(const boot_timer& t)
{
    return std::max(0, static_cast<int32_t>(t.due - boot_now()));
}

bool boot_timer_reached(const boot_timer& t)
{
    return static_cast<int32_t>(boot_now() - t.due) >= 0;
}

// ---- pulse hand-shake ----

// Ticked by loading_pulse while "Boot_render" runs; "Boot_render" answers a
// change with a pulse request and waits for pulse done.
std::atomic<int32_t> g_pulse_counter{0};
os_event g_pulse_request;
os_event g_pulse_done;
boot_timer g_pulse_throttle;  // main thread only

constexpr uint32_t BOOT_PULSE_THROTTLE_MS = 10;
constexpr uint32_t BOOT_WAIT_STEP_MS = 10;

// ---- "Boot_render" ----

constexpr uint32_t BOOT_RENDER_ROLE = 0x100;
constexpr uint32_t BOOT_RENDER_STACK = 256 * 1024;
constexpr uint32_t BOOT_RENDER_PASS_MS = 30;
constexpr uint32_t BOOT_RENDER_START_MS = 1000;
thread_handle g_boot_render = THREAD_HANDLE_NONE;
// Started 1,000 ms ahead when "Boot_render" starts; nothing waits on it yet.
// "Boot_render" only.
boot_timer g_boot_render_started;

// ---- legal screens ----

constexpr int32_t LEGAL_SCREENS_MAX = 2;
constexpr uint8_t LEGAL_SCREEN_CONTAINER_TYPE = 22;  // "UI peg"
constexpr uint8_t LEGAL_SCREEN_PRIM_TYPE = 16;       // "Peg"
constexpr uint8_t LEGAL_SCREEN_ALLOCATOR = 21;       // the interface image allocator
constexpr uint64_t LEGAL_SCREEN_TEMP_POOL_SIZE = 256 * 1024;
constexpr int32_t LEGAL_FADE_MS = 1000;
constexpr int32_t LEGAL_HOLD_MS = 2500;
constexpr int32_t SAVE_WARNING_MS = 5000;

enum legal_state : int32_t {
    LEGAL_WAIT = 0,
    LEGAL_PREPARE = 1,
    LEGAL_FADE_IN = 2,
    LEGAL_HOLD = 3,
    LEGAL_FADE_OUT = 4,
    LEGAL_GAP = 5,
    LEGAL_UI = 6,
};

// The containers (main thread), and the status of each as the main thread
// last saw it: containers are only touched on the streaming thread, so
// "Boot_render" reads these copies, refreshed at every pulse.
stream2_container* g_legal_containers[LEGAL_SCREENS_MAX] = {};
char g_legal_names[LEGAL_SCREENS_MAX][64] = {};
std::atomic<int32_t> g_legal_count{0};
std::atomic<int32_t> g_legal_status[LEGAL_SCREENS_MAX];
int32_t (*g_legal_test_status)(int32_t) = nullptr;

// The machine ("Boot_render" while it runs, the main thread after).
std::atomic<int32_t> g_legal_state{LEGAL_WAIT};
int32_t g_legal_index = 0;
boot_timer g_legal_timer;
int32_t g_legal_bitmap = -1;
float g_legal_scale = 1.0f;
boot_timer g_save_warning;
bool g_save_warning_hidden = false;

int32_t legal_screen_status(int32_t index)
{
    if (g_legal_test_status != nullptr) {
        return g_legal_test_status(index);
    }
    return g_legal_status[index].load(std::memory_order_relaxed);
}

// Main thread: copies the containers' status for "Boot_render".
void legal_screens_sample()
{
    if (g_legal_test_status != nullptr) {
        return;
    }
    const int32_t count = g_legal_count.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t status = g_legal_containers[i] != nullptr ? stream2_container_get_status(g_legal_containers[i])
                                                                : STREAM2_STATUS_FAILED;
        g_legal_status[i].store(status, std::memory_order_relaxed);
    }
}

void legal_next_screen()
{
    ++g_legal_index;
    const int32_t next = g_legal_index < g_legal_count.load(std::memory_order_relaxed) ? LEGAL_WAIT : LEGAL_UI;
    g_legal_state.store(next, std::memory_order_relaxed);
}

void legal_draw_black(int32_t width, int32_t height)
{
    draw_set_color_components(0, 0, 0, 255);
    draw_rect(0, 0, width, height, 0);
}

// The screen's bitmap centred, fitted inside the screen, at an opacity.
void legal_draw_screen(int32_t width, int32_t height, float opacity)
{
    legal_draw_black(width, height);
    if (g_legal_bitmap < 0) {
        return;
    }
    draw_set_color_components(255, 255, 255, static_cast<int32_t>(std::clamp(opacity, 0.0f, 1.0f) * 255.0f));
    draw_bitmap_rotated(g_legal_bitmap, width * 0.5f, height * 0.5f, 0.0f, g_legal_scale, 0);
}

}  // namespace

void legal_screens_update(int32_t width, int32_t height)
{
    const int32_t state = g_legal_state.load(std::memory_order_relaxed);
    switch (state) {
        case LEGAL_WAIT: {
            if (g_legal_index >= g_legal_count.load(std::memory_order_relaxed)) {
                g_legal_state.store(LEGAL_UI, std::memory_order_relaxed);
                break;
            }
            const int32_t status = legal_screen_status(g_legal_index);
            if (status == STREAM2_STATUS_LOADED) {
                g_legal_state.store(LEGAL_PREPARE, std::memory_order_relaxed);
            } else if (status != STREAM2_STATUS_NOT_LOADED && status != STREAM2_STATUS_LOADING) {
                legal_next_screen();  // not found or failed
            }
            break;
        }
        case LEGAL_PREPARE: {
            g_legal_bitmap = bmpman_find_handle(g_legal_names[g_legal_index]);
            uint16_t bitmap_w = 0;
            uint16_t bitmap_h = 0;
            g_legal_scale = 1.0f;
            if (g_legal_bitmap >= 0 && bmpman_get_size(g_legal_bitmap, &bitmap_w, &bitmap_h) && bitmap_w > 0 &&
                bitmap_h > 0) {
                g_legal_scale = std::min(static_cast<float>(width) / bitmap_w, static_cast<float>(height) / bitmap_h);
            }
            legal_draw_black(width, height);
            boot_timer_set(&g_legal_timer, LEGAL_FADE_MS);
            g_legal_state.store(LEGAL_FADE_IN, std::memory_order_relaxed);
            break;
        }
        case LEGAL_FADE_IN:
            legal_draw_screen(width, height,
                              static_cast<float>(LEGAL_FADE_MS - boot_timer_left(g_legal_timer)) / LEGAL_FADE_MS);
            if (boot_timer_reached(g_legal_timer)) {
                boot_timer_set(&g_legal_timer, LEGAL_HOLD_MS);
                g_legal_state.store(LEGAL_HOLD, std::memory_order_relaxed);
            }
            break;
        case LEGAL_HOLD:
            legal_draw_screen(width, height, 1.0f);
            // The screen stays until the interface can take over.
            if (boot_timer_reached(g_legal_timer) && boot_flag_get(BOOT_FLAG_UI_READY)) {
                boot_timer_set(&g_legal_timer, LEGAL_FADE_MS);
                g_legal_state.store(LEGAL_FADE_OUT, std::memory_order_relaxed);
            }
            break;
        case LEGAL_FADE_OUT:
            legal_draw_screen(width, height, static_cast<float>(boot_timer_left(g_legal_timer)) / LEGAL_FADE_MS);
            if (boot_timer_reached(g_legal_timer)) {
                g_legal_state.store(LEGAL_GAP, std::memory_order_relaxed);
            }
            break;
        case LEGAL_GAP:
            legal_draw_black(width, height);
            boot_timer_set(&g_save_warning, SAVE_WARNING_MS);
            legal_next_screen();
            break;
        default:
            ui_update_frame();
            script_threads_update();
            ui_render_frame();
            break;
    }
}

namespace {

// A closed window during the boot ends the process at once (the exit hooks
// put the desktop back).
void boot_exit_if_closed()
{
    if (os_quit_requested()) {
        online_shutdown();
        os_exit(0);
    }
}

}  // namespace

float boot_progress_get()
{
    return g_boot_progress.load(std::memory_order_relaxed);
}

void boot_progress_set(float progress)
{
    g_boot_progress.store(progress, std::memory_order_relaxed);
}

bool boot_flag_get(boot_flag flag)
{
    return g_boot_flags[flag].load(std::memory_order_relaxed);
}

void boot_flag_set(boot_flag flag, bool value)
{
    g_boot_flags[flag].store(value, std::memory_order_relaxed);
}

void boot_shared_reset()
{
    boot_progress_set(0.0f);
    for (auto& flag : g_boot_flags) {
        flag.store(false, std::memory_order_relaxed);
    }
    g_pulse_counter.store(0);
    g_pulse_request.reset();
    g_pulse_done.reset();
    g_pulse_throttle = boot_timer{};
    g_boot_render = THREAD_HANDLE_NONE;
    for (stream2_container*& container : g_legal_containers) {
        container = nullptr;
    }
    g_legal_count.store(0, std::memory_order_relaxed);
    g_legal_test_status = nullptr;
    g_legal_state.store(LEGAL_WAIT, std::memory_order_relaxed);
    g_legal_index = 0;
    g_legal_timer = boot_timer{};
    g_legal_bitmap = -1;
    g_save_warning = boot_timer{};
    g_save_warning_hidden = false;
}

void boot_set_clock(uint32_t (*now_ms)(), void (*sleep_ms)(uint32_t ms))
{
    g_boot_now.store(now_ms != nullptr ? now_ms : boot_system_now_ms, std::memory_order_relaxed);
    g_boot_sleep.store(sleep_ms != nullptr ? sleep_ms : os_sleep_ms, std::memory_order_relaxed);
}

void boot_wait_ms(uint32_t ms)
{
    boot_sleep(ms);
}

void loading_pulse()
{
    if (g_pulse_throttle.set && !boot_timer_reached(g_pulse_throttle)) {
        return;
    }
    call_trace_append("loading_pulse");
    const bool running = boot_flag_get(BOOT_FLAG_RENDER_RUNNING);
    bool taken = false;
    if (running) {
        g_pulse_counter.fetch_add(1, std::memory_order_relaxed);
        // "Boot_render" answers after its pass; one that has just left never
        // will.
        while (!g_pulse_request.wait(BOOT_WAIT_STEP_MS)) {
            pump_messages();
            if (!boot_flag_get(BOOT_FLAG_RENDER_RUNNING)) {
                break;
            }
        }
        rl_take_immediate_context();
        taken = true;
    }
    legal_screens_sample();
    pump_messages();
    boot_exit_if_closed();
    if (display_is_change_pending()) {
        display_apply_pending();
        pump_messages();
        boot_exit_if_closed();
    }
    if (taken) {
        rl_release_immediate_context();
    }
    if (running) {
        g_pulse_done.set();
    }
    boot_timer_set(&g_pulse_throttle, BOOT_PULSE_THROTTLE_MS);
}

bool boot_render_start()
{
    g_boot_render = thread_create(boot_render_main, nullptr, BOOT_RENDER_ROLE, THREAD_PRIORITY_NORMAL, "Boot_render",
                                  BOOT_RENDER_STACK);
    return g_boot_render != THREAD_HANDLE_NONE;
}

uint32_t boot_render_main(void* /*unused*/)
{
    render_thread_init();
    {
        // The boot's UI steps run under the same lock on the main thread.
        os_critical_section_scope hold(ui_lock);
        kael_set_screen_size(screen_get_width(), screen_get_height());
    }
    boot_timer_set(&g_boot_render_started, BOOT_RENDER_START_MS);
    boot_flag_set(BOOT_FLAG_RENDER_RUNNING, true);
    int32_t seen_pulse = g_pulse_counter.load(std::memory_order_relaxed);
    float reported = -1.0f;
    for (;;) {
        const uint32_t pass_start = boot_now();
        {
            os_critical_section_scope hold(ui_lock);
            frame_timer_update(false, 0.0f, 0.0f, 0);
            rl_take_immediate_context();
            render_pass_begin();
            render_frame_begin(false);
            const kael_screen_size* size = kael_screen_size_get();
            legal_screens_update(size->width, size->height);
            render_end_drawing();
            render_frame_end();
            rl_release_immediate_context();
        }
        const int32_t pulse = g_pulse_counter.load(std::memory_order_relaxed);
        if (pulse != seen_pulse) {
            seen_pulse = pulse;
            g_pulse_request.set();
            g_pulse_done.wait();
        }
        const bool warning = save_warning_active();
        const float progress = boot_progress_get();
        if (!warning && progress != reported && legal_screens_state() == LEGAL_UI) {
            ui_function_call("Main_menu_gameboot_complete", progress);
            reported = progress;
        }
        const bool over = !warning && boot_flag_get(BOOT_FLAG_FINISHED) && legal_screens_state() == LEGAL_UI;
        if (over || boot_flag_get(BOOT_FLAG_QUIT)) {
            break;
        }
        const uint32_t spent = boot_now() - pass_start;
        if (spent < BOOT_RENDER_PASS_MS) {
            boot_sleep(BOOT_RENDER_PASS_MS - spent);
        }
    }
    boot_flag_set(BOOT_FLAG_RENDER_RUNNING, false);
    render_thread_shutdown();
    ui_function_call("Main_menu_gameboot_complete", 1.0f);
    boot_flag_set(BOOT_FLAG_RENDER_DONE, true);
    return 0;
}

void boot_render_finish()
{
    if (g_boot_render == THREAD_HANDLE_NONE) {
        return;
    }
    boot_flag_set(BOOT_FLAG_FINISHED, true);
    while (!boot_flag_get(BOOT_FLAG_RENDER_DONE)) {
        legal_screens_sample();
        pump_messages();
        boot_sleep(BOOT_WAIT_STEP_MS);
    }
}

void boot_render_close()
{
    if (g_boot_render == THREAD_HANDLE_NONE) {
        return;
    }
    thread_wait(g_boot_render);
    g_boot_render = THREAD_HANDLE_NONE;
}

void legal_screens_queue()
{
    if (!stream2_is_main_thread()) {
        return;  // no streaming system: no legal screens
    }
    const char* const screen = language_region_is_us() ? "ui_legal_pc_us" : "ui_legal_pc";
    virtual_mempool* temp =
        common_page_pool()->pool_manager_get_pool("container tmp pool", LEGAL_SCREEN_TEMP_POOL_SIZE);
    v_allocator* permanent = game_pool_find("permanent");
    int32_t count = g_legal_count.load(std::memory_order_relaxed);
    char file[64];
    std::snprintf(file, sizeof file, "%s.cpeg_pc", screen);
    if (temp != nullptr && permanent != nullptr && count < LEGAL_SCREENS_MAX) {
        char* const name = g_legal_names[count];
        std::snprintf(name, sizeof g_legal_names[count], "%s.tga", screen);
        if (stream2_container_begin(name, permanent, temp, LEGAL_SCREEN_CONTAINER_TYPE, false, false, nullptr, 1)) {
            stream2_container_add_file(file, nullptr, LEGAL_SCREEN_PRIM_TYPE, LEGAL_SCREEN_ALLOCATOR, 0, 0, 0, nullptr,
                                       nullptr);
            stream2_container* const container = stream2_container_end(false, nullptr, 0);
            if (container != nullptr) {
                g_legal_containers[count] = container;
                g_legal_status[count].store(STREAM2_STATUS_NOT_LOADED, std::memory_order_relaxed);
                ++count;
            }
        }
    }
    if (temp != nullptr) {
        common_page_pool()->pool_manager_release_pool(temp);
    }
    g_legal_count.store(count, std::memory_order_relaxed);
    for (int32_t i = 0; i < count; ++i) {
        stream2_container_request(g_legal_containers[i]);
    }
    legal_screens_sample();
}

void legal_screens_unload_loaded()
{
    const int32_t count = g_legal_count.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < count; ++i) {
        stream2_container* const container = g_legal_containers[i];
        if (container != nullptr && stream2_container_get_status(container) == STREAM2_STATUS_LOADED) {
            stream2_container_release(container);
        }
    }
}

int32_t legal_screens_state()
{
    return g_legal_state.load(std::memory_order_relaxed);
}

void legal_screens_set_test_source(int32_t count, int32_t (*status)(int32_t index))
{
    g_legal_test_status = count > 0 ? status : nullptr;
    g_legal_count.store(std::clamp(count, 0, LEGAL_SCREENS_MAX), std::memory_order_relaxed);
    for (int32_t i = 0; i < LEGAL_SCREENS_MAX; ++i) {
        std::snprintf(g_legal_names[i], sizeof g_legal_names[i], "legal_screen_%d.tga", static_cast<int>(i));
    }
}

bool save_warning_active()
{
    if (!g_save_warning.set) {
        return false;
    }
    if (!boot_timer_reached(g_save_warning)) {
        return true;
    }
    if (!g_save_warning_hidden) {
        ui_document_element_set_visible("save_warning", "safe_frame", false);
        g_save_warning_hidden = true;
    }
    return false;
}
