// The program: prepares the process, runs the main initialisation, pushes
// the boot state (which runs the whole boot up to the title) and runs the
// main loop until the quit state is on top; then the orderly shutdown,
// which ends the process with status 0. A second instance ends with 1.
//
// SKYLINE_MAX_FRAMES=n (environment) requests the quit after n passes of
// the main loop; the smoke test uses it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/gamewide/boot_state.h"
#include "game/gamewide/crash_handler.h"
#include "game/gamewide/game_init.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/main_loop.h"
#include "game/gamewide/program_folders.h"
#include "lib/jolib/util/console/cmdline.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/threads/thread.h"
#include "platform/os/os.h"
#include "platform/window/window.h"

namespace {

constexpr uint32_t k_main_thread_role = 0x2000;

int32_t skyline_max_frames()
{
    const char* const text = std::getenv("SKYLINE_MAX_FRAMES");
    if (text == nullptr) {
        return 0;
    }
    const long n = std::strtol(text, nullptr, 10);
    return n > 0 && n < 1000000 ? static_cast<int32_t>(n) : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // SIGTERM and SIGINT become the window's close request from here on.
    os_catch_close_signals();
    debug_register_stderr_sink();
    // 1. The main thread on its core (the thread table itself is set up by
    // the core library's start, with its hooks).
    const uint32_t core_mask = thread_pick_core(k_main_thread_role);
    if (core_mask != 0) {
        os_thread_set_current_core(__builtin_ctz(core_mask));
    }
    // 2. The command line into the program's options (the password's bytes
    // in argv are overwritten once parsed). The launcher's login options are
    // marked required, so a start without them does not validate: that is
    // the normal local start, and what was understood is kept.
    if (!cmdline_parse_process(argc, argv) && argc > 1) {
        std::fprintf(stderr, "skyline: some command-line options were not understood\n");
    }
    // 3-4. The program's folder becomes the working directory (the content,
    // display.ini and the shaders lie there) and "dumps" in it the dumps
    // folder; without the program's path both stay as they are.
    program_folders_init();
    // 5. The desktop's shortcuts and screen saver stay out of the way (an
    // exit hook gives them back however the process ends).
    os_disable_sticky_keys();
    os_suppress_screensaver();
    // 6.
    crash_handler_install();

    // 7-8.
    game_init();
    if (game_quit_requested()) {
        game_shutdown();
    }
    // 9-10. The boot state runs the whole boot inside this first process.
    boot_state_run();
    // 11. The main loop until the quit state is on top.
    const int32_t max_frames = skyline_max_frames();
    int32_t passes = 0;
    while (main_loop_pass()) {
        if (max_frames > 0 && ++passes >= max_frames) {
            game_request_quit();
        }
    }
    // 12.
    game_shutdown();
}
