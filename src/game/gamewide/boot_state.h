// The boot state (state 1): everything between the main initialisation and
// the title screen, the gameplay start-up among it, and the orderly shutdown
// when the state is left. Main thread.
#pragma once

#include <cstdint>

void boot_state_enter(int32_t previous_top);
void boot_state_exit(int32_t below);
void boot_state_always_update();
/// Registers the boot state, pushes it and processes the stack once: the
/// whole boot runs inside, up to the title queued and the render thread
/// started (or the orderly shutdown on a quit).
void boot_state_run();

/// Keeps the window and the loading screen alive between long start-up
/// steps.
void loading_pulse();

/// The gameplay start-up: one call per game subsystem, in a fixed order.
void gameplay_startup();
