// The way to the title screen and the title's frames, in one program.
//
// Start-up, on the GL backend (the display in DISPLAY, with the sample
// content beside the program): the time from the start of game_init to the
// first presented frame that shows the title, against the least any frame
// needs: creating the window, starting the renderer and presenting one
// cleared frame. The game's shutdown ends its process, so each run is a
// forked child (the comparator's as well); the children measure and hand
// their times back through a pipe. The game's run also gives its split:
// game_init, the boot (its gameplay start-up left out), the gameplay
// start-up and the way from the boot's end to the first title frame.
//
// Title frames: a main-loop pass with the render thread presenting against
// a clear and a present through the renderer on one thread. On GL the game's
// child times its passes once the title shows and the comparator's child
// its cleared presents; on the null device both run in this process, where
// the comparator costs about a microsecond and the pass's hand-over to the
// render thread is most of what is measured.
//
// Targets: start-up 3 or less, a title pass 1.25 or less.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench_game_scene.h"
#include "bench_ratio.h"
#include "game/gamewide/boot_render.h"
#include "game/gamewide/boot_state.h"
#include "game/gamewide/frame_handover.h"
#include "game/gamewide/game_init.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/main_loop.h"
#include "game/gamewide/program_folders.h"
#include "game/gamewide/render_frame.h"
#include "game/interface/display_settings.h"
#include "game/interface/title_state.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "platform/gpu/null/gpu_null.h"
#include "platform/os/os.h"
#include "platform/window/window.h"
#include "render_lib_pc/bench_renderer.h"

namespace {

// Passes before the timed ones, and the timed ones, of each frame loop.
constexpr int32_t k_title_bench_warm_up = 30;
constexpr int32_t k_title_bench_frames = 200;
// A child that has not answered by then is stuck: it is ended and the run
// fails.
constexpr unsigned k_title_bench_child_seconds = 120;
// Passes that may go by between the boot's end and the title on top.
constexpr int32_t k_title_bench_max_passes = 1000;

using title_bench_clock = std::chrono::steady_clock;

double title_bench_seconds(title_bench_clock::time_point from, title_bench_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The mean time of one frame over the timed ones, after the warm-up.
double title_bench_frame_seconds(void (*frame)())
{
    for (int32_t i = 0; i < k_title_bench_warm_up; ++i) {
        frame();
    }
    const title_bench_clock::time_point start = title_bench_clock::now();
    for (int32_t i = 0; i < k_title_bench_frames; ++i) {
        frame();
    }
    return title_bench_seconds(start, title_bench_clock::now()) / k_title_bench_frames;
}

// What a child hands back; ok is 1 once every field is measured.
struct title_bench_result {
    int32_t ok = 0;
    double startup = 0;    // the whole start-up (seconds)
    double game_init = 0;  // the game's split
    double boot = 0;
    double gameplay = 0;
    double first_frame = 0;
    double frame = 0;  // one title pass or one cleared present
};

void title_bench_send(int fd, const title_bench_result& result)
{
    const ssize_t written = write(fd, &result, sizeof result);
    (void)written;  // a short write reads as a failed run in the parent
    close(fd);
}

// ---- the game's child ----

// The render thread's last present (steady clock, nanoseconds).
std::atomic<int64_t> g_title_bench_presented{0};

void title_bench_note_present(void*, int32_t)
{
    g_title_bench_presented.store(title_bench_clock::now().time_since_epoch().count(), std::memory_order_release);
}

title_bench_clock::time_point title_bench_last_present()
{
    return title_bench_clock::time_point(
        title_bench_clock::duration(g_title_bench_presented.load(std::memory_order_acquire)));
}

// Watches the boot flags from beside the main thread: the interface is
// ready right before the gameplay start-up, whose end sets "start-up
// complete". Polled every 100 microseconds.
struct title_bench_flag_watch {
    std::atomic<bool> stop{false};
    title_bench_clock::time_point ui_ready{};
    title_bench_clock::time_point complete{};
    std::thread thread;

    void start()
    {
        thread = std::thread([this] {
            while (!stop.load(std::memory_order_acquire)) {
                const title_bench_clock::time_point now = title_bench_clock::now();
                if (ui_ready == title_bench_clock::time_point{} && boot_flag_get(BOOT_FLAG_UI_READY)) {
                    ui_ready = now;
                }
                if (complete == title_bench_clock::time_point{} && boot_flag_get(BOOT_FLAG_STARTUP_COMPLETE)) {
                    complete = now;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
    }
    void finish()
    {
        stop.store(true, std::memory_order_release);
        thread.join();
    }
};

bool title_bench_wait_frames(int32_t frames)
{
    const title_bench_clock::time_point limit = title_bench_clock::now() + std::chrono::seconds(10);
    while (render_thread_frames_done() < frames) {
        if (title_bench_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return true;
}

// The program's start (skyline_main) up to the first title frame, then the
// timed title passes, then the game's own shutdown (which ends the process).
[[noreturn]] void title_bench_game_child(int fd)
{
    title_bench_result result;
    render_thread_hooks hooks;
    hooks.after_frame_end = title_bench_note_present;
    render_thread_set_hooks(hooks);

    const title_bench_clock::time_point start = title_bench_clock::now();
    game_init();
    const title_bench_clock::time_point init_done = title_bench_clock::now();
    if (game_quit_requested()) {
        title_bench_send(fd, result);
        game_shutdown();
    }
    title_bench_flag_watch watch;
    watch.start();
    boot_state_run();
    const title_bench_clock::time_point boot_done = title_bench_clock::now();
    watch.finish();

    // The first pass with the title on top records its picture after the
    // hand-over; the next pass hands over the frame that replays it.
    int32_t passes = 0;
    bool running = true;
    while (running && game_state_get_current() != GAME_STATE_TITLE && passes++ < k_title_bench_max_passes) {
        running = main_loop_pass();
    }
    if (!running || game_state_get_current() != GAME_STATE_TITLE) {
        title_bench_send(fd, result);
        game_shutdown();
    }
    render_wait_idle(false);
    const int32_t title_frame_done = render_thread_frames_done() + 1;
    main_loop_pass();
    if (!title_bench_wait_frames(title_frame_done) || watch.ui_ready == title_bench_clock::time_point{} ||
        watch.complete == title_bench_clock::time_point{}) {
        title_bench_send(fd, result);
        game_shutdown();
    }
    const title_bench_clock::time_point first_frame = title_bench_last_present();
    result.startup = title_bench_seconds(start, first_frame);
    result.game_init = title_bench_seconds(start, init_done);
    result.gameplay = title_bench_seconds(watch.ui_ready, watch.complete);
    result.boot = title_bench_seconds(init_done, boot_done) - result.gameplay;
    result.first_frame = title_bench_seconds(boot_done, first_frame);

    // The title's passes as fast as they go: the frame timer's floor of
    // 1/120 s a pass is lifted, as in the null-device run.
    frame_timer_set_clamp(0.0f, 0.05f);
    result.frame = title_bench_frame_seconds([] { main_loop_pass(); });
    result.ok = 1;
    title_bench_send(fd, result);

    game_request_quit();
    while (main_loop_pass()) {
    }
    game_shutdown();
}

// ---- the comparator's child ----

void title_bench_clear_and_present()
{
    rl_generic_renderer* const renderer = rl_generic_renderer_get();
    rl_take_immediate_context();
    renderer->begin_frame();
    renderer->bind_back_buffer();
    render_clear_black();
    renderer->end_frame();
    rl_release_immediate_context();
}

// The window, the renderer on it (with the game's shaders) and one cleared
// frame, at the game's window size; then cleared presents on this thread.
[[noreturn]] void title_bench_comparator_child(int fd)
{
    title_bench_result result;
    display_settings display;
    display_ini_read(&display);
    const game_startup_display size = game_startup_display_from(display);
    constexpr uint64_t k_memory = 128ull << 20;
    static page_mempool allocator;
    void* const block = heap_alloc_locked(k_memory, 256);
    page_mempool_init(&allocator, block, k_memory, 128, "bench renderer", 16, 0);
    rl_init_settings settings = game_device_settings(size);
    settings.allocator = &allocator;
    settings.material_allocator = &allocator;
    settings.instance_data_allocator = &allocator;
    settings.shader_folder = "shaders";

    const title_bench_clock::time_point start = title_bench_clock::now();
    os_window_setup(u"KMDOX", u"Skyline", false, false);
    settings.window = game_window_create(size) ? os_get_main_window() : nullptr;
    rl_startup(settings);
    if (!rl_is_started()) {
        title_bench_send(fd, result);
        os_exit(0);
    }
    title_bench_clear_and_present();
    result.startup = title_bench_seconds(start, title_bench_clock::now());

    result.frame = title_bench_frame_seconds(title_bench_clear_and_present);
    result.ok = 1;
    title_bench_send(fd, result);
    os_exit(0);
}

// Runs `body` in a forked child and reads its result; false when the child
// could not start, did not measure or did not end with status 0.
bool title_bench_run_child(void (*body)(int fd), title_bench_result* result)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    std::fflush(nullptr);  // the child flushes what it inherited when it ends
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        // The game's own lines (state pushes, shutdown) stay out of the
        // table: a failed run says what to check, and the game itself
        // (./skyline) shows why.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            close(quiet);
        }
        alarm(k_title_bench_child_seconds);
        body(fds[1]);
        _exit(1);
    }
    close(fds[1]);
    *result = title_bench_result{};
    ssize_t got = 0;
    while (got < ssize_t(sizeof *result)) {
        const ssize_t n = read(fds[0], reinterpret_cast<char*>(result) + got, sizeof *result - size_t(got));
        if (n <= 0) {
            break;
        }
        got += n;
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == ssize_t(sizeof *result) && result->ok == 1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- the benchmarks on GL (forked children), the comparator first ----

void title_bench_set_average(benchmark::State& state, const char* name, double total_seconds)
{
    state.counters[name] = benchmark::Counter(total_seconds * 1e3, benchmark::Counter::kAvgIterations);
}

void bm_gl_window_renderer_frame(benchmark::State& state)
{
    double frames = 0;
    for (auto _ : state) {
        title_bench_result r;
        if (!title_bench_run_child(title_bench_comparator_child, &r)) {
            state.SkipWithError("the renderer did not start on GL (DISPLAY, shaders in bin/)");
            return;
        }
        state.SetIterationTime(r.startup);
        frames += r.frame;
    }
    title_bench_set_average(state, "pass_ms", frames);
}
BENCHMARK(bm_gl_window_renderer_frame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void bm_gl_startup_to_title(benchmark::State& state)
{
    title_bench_result sum;
    for (auto _ : state) {
        title_bench_result r;
        if (!title_bench_run_child(title_bench_game_child, &r)) {
            state.SkipWithError("the game did not reach its title frame (DISPLAY, the content beside the program)");
            return;
        }
        state.SetIterationTime(r.startup);
        sum.game_init += r.game_init;
        sum.boot += r.boot;
        sum.gameplay += r.gameplay;
        sum.first_frame += r.first_frame;
        sum.frame += r.frame;
    }
    title_bench_set_average(state, "game_init_ms", sum.game_init);
    title_bench_set_average(state, "boot_ms", sum.boot);
    title_bench_set_average(state, "gameplay_ms", sum.gameplay);
    title_bench_set_average(state, "title_frame_ms", sum.first_frame);
    title_bench_set_average(state, "pass_ms", sum.frame);
}
BENCHMARK(bm_gl_startup_to_title)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- the benchmarks on the null device (this process, after the forks) ----

// The null device logs every call for tests to read; both loops empty the
// log each frame, on the thread that drew it, so that neither pays for its
// growth.
gpu::NullPlatform* g_title_bench_platform = nullptr;
bool g_title_bench_scene = false;

void title_bench_clear_log(void*, int32_t)
{
    g_title_bench_platform->clear_calls();
}

// The renderer on the null device with the game's scene, made on first use
// so that the children above are forked from a process without them.
bool title_bench_null_scene()
{
    if (!g_title_bench_scene) {
        static gpu::NullPlatform platform;
        g_title_bench_platform = &platform;
        g_title_bench_scene = bench_start_game_scene(&platform);
    }
    return g_title_bench_scene;
}

void bm_title_passes(benchmark::State& state)
{
    if (!title_bench_null_scene()) {
        state.SkipWithError("no renderer on the null device");
        return;
    }
    game_state_reset();
    title_state_register();
    game_state_push(GAME_STATE_TITLE);
    render_thread_hooks hooks;
    hooks.after_frame_end = title_bench_clear_log;
    render_thread_set_hooks(hooks);
    // The frame timer holds a pass to 1/120 s at least; without that floor
    // the pass's own cost shows.
    frame_timer_set_clamp(0.0f, 0.05f);
    rl_take_immediate_context();
    start_render_thread();
    for (auto _ : state) {
        main_loop_pass();
    }
    rl_take_immediate_context();
    render_thread_stop();
    rl_release_immediate_context();
    render_thread_set_hooks(render_thread_hooks{});
    game_state_reset();
}
BENCHMARK(bm_title_passes)->UseRealTime()->Unit(benchmark::kMillisecond);

void bm_clear_and_present(benchmark::State& state)
{
    if (!title_bench_null_scene()) {
        state.SkipWithError("no renderer on the null device");
        return;
    }
    for (auto _ : state) {
        title_bench_clear_and_present();
        g_title_bench_platform->clear_calls();
    }
}
BENCHMARK(bm_clear_and_present)->UseRealTime()->Unit(benchmark::kMillisecond);

const double* title_bench_counter(const ratio_reporter& reporter, const std::string& run, const char* name)
{
    const bench_result* r = reporter.find(run);
    if (r == nullptr) {
        return nullptr;
    }
    const auto it = r->counters.find(name);
    return it != r->counters.end() ? &it->second : nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    // The content, display.ini and the shaders lie beside the program.
    program_folders_init();
    // The children's instance lock and player profile go to a folder of
    // this run's own, not the user's (nor another running copy's).
    char scratch[] = "/tmp/skyline_title_bench_XXXXXX";
    const bool own_folder = mkdtemp(scratch) != nullptr;
    if (own_folder) {
        setenv("XDG_RUNTIME_DIR", scratch, 1);
        setenv("XDG_DATA_HOME", scratch, 1);
    }

    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::string game = "bm_gl_startup_to_title/iterations:5/manual_time";
    const std::string least = "bm_gl_window_renderer_frame/iterations:5/manual_time";
    print_time_ratio(reporter, "%-44s start-up/window-renderer-frame time = %.3f (target 3)\n",
                     "start-up to the title (GL)", game, least, bench_clock::real);
    const double* split[] = {
        title_bench_counter(reporter, game, "game_init_ms"), title_bench_counter(reporter, game, "boot_ms"),
        title_bench_counter(reporter, game, "gameplay_ms"), title_bench_counter(reporter, game, "title_frame_ms")};
    if (split[0] && split[1] && split[2] && split[3]) {
        std::printf("  split: game_init %.1f ms, boot %.1f ms, gameplay start-up %.1f ms, first title frame %.1f ms\n",
                    *split[0], *split[1], *split[2], *split[3]);
    }
    print_counter_ratio(reporter, "%-44s pass/clear-and-present time = %.3f (target 1.25)\n", "title frame (GL)", game,
                        least, "pass_ms");
    print_time_ratio(reporter, "%-44s pass/clear-and-present time = %.3f (target 1.25)\n", "title frame (null device)",
                     "bm_title_passes/real_time", "bm_clear_and_present/real_time", bench_clock::real);
    if (g_title_bench_scene) {
        bench_stop_game_scene();
    }
    if (own_folder) {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }
    return 0;
}
