// Leaving the game for the title screen.
#pragma once

#include <cstdint>

/// The transition flag a leave holds until the title is back.
constexpr int32_t GAME_TRANSITION_LEAVE = 4;

/// Completes a leave that a dialog started with an instant fade: marks the
/// leave transition and requests the leave. Main thread.
void game_leave_after_fade();
