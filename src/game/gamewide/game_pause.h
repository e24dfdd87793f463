// The game's pause: one count shared by numbered reasons (dialogs 0,
// cutscenes 1, the pause dialog and co-op flow 4, the co-op lobby 10, co-op
// flow 11, the phone 12, the pause and options menus 13, mission flow 14,
// co-op join 18, store capture 19, full-screen video 23, the clip recorder
// 24). The game is paused while the count is above 0; the count, not the
// reasons, decides, so two pauses for one reason need two unpauses.
//
// The first pause stops the services that run on game time (game clock,
// session clocks, frame timer, camera motions, the UI context, the HUD, the
// scene's render mode) and the last unpause restarts them.
//
// game_pause and game_unpause run on the main thread; game_is_paused may be
// read from any thread.
#pragma once

#include <cstdint>

constexpr int32_t GAME_PAUSE_REASONS = 25;
/// For game_unpause: every reason at once (the count still drops by one).
constexpr int32_t GAME_PAUSE_ALL = -1;
constexpr int32_t GAME_PAUSE_DIALOG = 0;
constexpr int32_t GAME_PAUSE_KEEP_CAMERA = 2;

/// Adds a pause for the reason (-1: a pause without a reason). A reason
/// outside 0-24 is a caller error: it is reported and counted without a
/// reason, so that its unpause still balances it. With stop_sound the audio
/// pause event is posted, also when the game is already paused.
void game_pause(int32_t reason, bool stop_sound);
/// Removes one pause: clears the reason (all of them for -1). Nothing while
/// the game runs.
void game_unpause(int32_t reason);
bool game_is_paused();
int32_t game_pause_count();
/// Whether the reason's flag is set (false outside 0-24).
bool game_pause_reason_is_set(int32_t reason);
