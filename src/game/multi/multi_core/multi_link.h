// The in-game flag with its settle time, and the bandwidth probe: while the
// probe runs in a settled game, datagrams are padded with the filler
// "bulltaco" up to the budget, so that the link is measured at the rate
// this machine may use. Both timers are on the game clock.
//
// For now only the flag and the probe window exist; the rate controller
// that reopens the window comes with the bandwidth work.
#pragma once

constexpr int MULTI_SETTLE_MS = 10000;
constexpr int MULTI_PROBE_WINDOW_MS = 30000;

// Entering the game (true) starts the 10 s settle time and the probe;
// leaving it stops the probe.
void multi_set_in_game(bool in_game);
// Clears the flag and the settle time (at core start).
void multi_clear_in_game();
// In game, and the settle time is over.
bool multi_in_game_settled();
// Opens the 30 s probe window / closes it.
void multi_bandwidth_probe_start();
void multi_bandwidth_probe_stop();
// The game has settled and the probe window is open.
bool multi_bandwidth_probing();
