#include "game/gamewide/startup_steps.h"

#include "game/gamewide/boot_render.h"
#include "game/gamewide/boot_state.h"
#include "game/gamewide/game_state.h"
#include "lib/jolib/util/debug/call_steps.h"

namespace {

void (*g_startup_observer)(size_t, bool) = nullptr;
bool g_startup_dry_run = false;

}  // namespace

bool startup_steps_run(const startup_step* steps, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const startup_step& step = steps[i];
        if (step.quit_check) {
            if (g_startup_observer != nullptr) {
                g_startup_observer(i, true);
            }
            if (game_quit_requested()) {
                return false;
            }
        }
        if (step.pulse) {
            loading_pulse();
        }
        call_step_note(step.name);
        if (!g_startup_dry_run) {
            step.run();
        }
        if (step.progress >= 0.0f) {
            boot_progress_set(step.progress);
        }
        if (g_startup_observer != nullptr) {
            g_startup_observer(i, false);
        }
    }
    return true;
}

void startup_steps_set_test_mode(void (*observer)(size_t index, bool check), bool dry_run)
{
    g_startup_observer = observer;
    g_startup_dry_run = dry_run;
}
