// The self-check: a short run of the core library, the sample content
// beside the program and every engine library the game starts on, without a
// window, printing one ok or FAILED line per step and the totals. Exit
// status 0 when every step passed, else 1. ctest, ./test.sh and CI run it.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/anim_check.h"
#include "app/audio_check.h"
#include "app/coop_check.h"
#include "app/game_core_check.h"
#include "app/physics_check.h"
#include "app/renderer_check.h"
#include "app/script_check.h"
#include "app/self_check.h"
#include "app/world_check.h"
#include "game/interface/display_settings.h"
#include "lib/jolib/input/pad_devices.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/hash/rand_table.h"
#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/scheduler/scheduler.h"
#include "lib/jolib/util/start/jolib.h"
#include "lib/jolib/util/threads/thread.h"
#include "platform/os/os.h"
#include "tkonline/ovra/online_shutdown.h"

namespace {

constexpr uint64_t k_main_pool_size = 8ull << 20;

void check_memory(check_counter& c, mempool& pool)
{
    const uint64_t mark = pool.set_mark();
    void* a = pool.alloc(100, 64, __FILE__, __LINE__);
    void* b = pool.alloc(24, 0, __FILE__, __LINE__);
    c.report(a && b && (reinterpret_cast<uintptr_t>(a) % 64) == 0, "stack pool hands out aligned blocks");
    c.report(pool.release_to(0xFFFFFFFFu, __FILE__, __LINE__) && pool.used_bytes() == mark,
             "stack pool releases back to its mark");

    void* h = heap_alloc_locked(4096, 32);
    c.report(h && (reinterpret_cast<uintptr_t>(h) % 32) == 0, "general heap serves a 32-aligned block");
    heap_free_locked(h);
}

void check_strings(check_counter& c)
{
    c.report(checksum_stri("ALWAYS_ON").value == checksum_stri("always_on").value, "name checksums ignore letter case");
    bool in_range = true;
    for (int i = 0; i < 10000; ++i) {
        const int32_t v = rand_int_range(0, 9);
        in_range = in_range && v >= 0 && v <= 9;
    }
    c.report(in_range, "shared random table stays in range");
}

uint32_t thread_body(void* arg)
{
    static_cast<std::atomic<int>*>(arg)->fetch_add(1);
    return 7;
}

void check_threads(check_counter& c, mempool& pool)
{
    std::atomic<int> ran{0};
    constexpr uint32_t k_stack_size = 64 * 1024;
    const thread_handle t =
        thread_create(thread_body, &ran, THREAD_ROLE_IO, THREAD_PRIORITY_NORMAL, "selfcheck", k_stack_size);
    const bool created = t != THREAD_HANDLE_NONE;
    if (created) {
        thread_wait(t);
    }
    uint32_t code = 0;
    c.report(created && ran.load() == 1 && thread_exit_code(t, &code) && code == 7,
             "thread table runs a thread and keeps its exit code");

    std::atomic<int> sum{0};
    bool queued = scheduler_start(&pool);
    if (queued) {
        const uint32_t roles[] = {SCHEDULER_ROLE_GROUP_0, SCHEDULER_ROLE_GROUP_1, SCHEDULER_ROLE_GROUP_2};
        for (const uint32_t role : roles) {
            scheduler_job_list* list = scheduler_get_list(role);
            for (int i = 0; i < 200 && list; ++i) {
                queued = scheduler_queue_job([](void* s, void*) { static_cast<std::atomic<int>*>(s)->fetch_add(1); },
                                             &sum, nullptr, list) &&
                         queued;
            }
            queued = list && scheduler_wait_list(&list) && queued;
        }
        scheduler_stop();
    }
    c.report(queued && sum.load() == 600, "six scheduler workers in three groups ran 600 jobs");
}

void check_math(check_counter& c)
{
    matrix44 m{};
    matrix33 r;
    matrix_make_rotation_y(&r, 0.7f);
    matrix44_from_orient_pos(&m, r, vector3{1.0f, 2.0f, 3.0f});
    matrix44 inv = m;
    matrix44_invert(&inv);
    matrix44 p{};
    matrix44_multiply(m, &p, inv);
    const float* f = reinterpret_cast<const float*>(&p);
    bool identity = true;
    for (int i = 0; i < 16; ++i) {
        const float want = (i % 5 == 0) ? 1.0f : 0.0f;
        identity = identity && std::abs(f[i] - want) < 1e-5f;
    }
    c.report(identity, "a matrix times its inverse is the identity");
}

// The content lives beside the program (the build writes it into the same
// bin/ folder), whatever the working directory: the folder part of argv[0],
// or the working directory when the program was found along PATH.
void program_folder(char* out, size_t size, const char* argv0)
{
    out[0] = '\0';
    const char* slash = argv0 ? std::strrchr(argv0, '/') : nullptr;
    if (!slash) {
        return;
    }
    const size_t length = slash == argv0 ? 1 : static_cast<size_t>(slash - argv0);
    if (length < size) {
        std::memcpy(out, argv0, length);
        out[length] = '\0';
    }
}

}  // namespace

int main(int argc, char** argv)
{
    debug_register_stderr_sink();

    void* block = heap_alloc_locked(k_main_pool_size, 16);
    static mempool main_pool("main");
    if (!block) {
        std::fprintf(stderr, "skyline_selfcheck: out of memory\n");
        os_exit(1);
    }
    main_pool.init(block, k_main_pool_size, "main", 16, 0);

    jolib_settings settings;
    jolib_settings_default(&settings);
    if (!jolib_init("skyline", &main_pool, false, &settings, nullptr, nullptr, nullptr)) {
        std::fprintf(stderr, "skyline_selfcheck: the core library did not start\n");
        os_exit(1);
    }
    pad_devices_set_auto_detect(display_settings_input_auto_detect);

    std::printf("Skyline core library self-check (%u processors)\n", os_cpu_count());
    check_counter checks;
    check_memory(checks, main_pool);
    check_strings(checks);
    check_threads(checks, main_pool);
    check_math(checks);

    char folder[1024];
    program_folder(folder, sizeof folder, argc > 0 ? argv[0] : nullptr);
    if (folder[0] != '\0') {
        const std::string absolute = std::filesystem::absolute(folder).string();
        if (absolute.size() < sizeof folder) {
            std::memcpy(folder, absolute.c_str(), absolute.size() + 1);
        }
    }
    std::printf("Sample content check (%s)\n", folder[0] ? folder : ".");
    check_content(checks, folder);
    std::printf("Physics check\n");
    check_physics(checks);
    std::printf("Co-op core check\n");
    check_coop(checks);
    std::printf("Renderer core check\n");
    check_renderer(checks);
    std::printf("Game core check\n");
    check_game_core(checks);
    check_display(checks, folder, &main_pool);
    std::printf("Animation check\n");
    check_anim(checks);
    std::printf("World check\n");
    check_world(checks);
    std::printf("Script host check\n");
    check_scripts(checks);
    std::printf("Audio check\n");
    check_audio(checks, folder);
    std::printf("%d passed, %d failed\n", checks.passed, checks.failed);
    std::fflush(stdout);
    online_shutdown();
    os_exit(checks.failed != 0 ? 1 : 0);
}
