// Leaving the game for the title screen.
#pragma once

#include <cstdint>

/// The transition flag a leave holds until the title is back.
constexpr int32_t GAME_TRANSITION_LEAVE = 4;

/// The poll step of game_leave_after_fade's wait for a save.
constexpr uint32_t GAME_LEAVE_SAVE_POLL_MS = 5;

/// Completes a leave that a dialog started with an instant fade: marks the
/// leave transition, waits while a save is with the writer (pushing it along
/// every 5 ms on the boot's clock), leaves the co-op game, requests the leave
/// and posts the leave's audio event. Main thread.
void game_leave_after_fade();
