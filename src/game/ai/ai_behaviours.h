// AI behaviours: what the humans the AI drives decide to do. For now only
// the calls the game core makes exist, and they do nothing. Main thread
// only.
#pragma once

// Start-up: reads combat_actions.xtbl (for now nothing).
void combat_actions_load();
// Start-up: the wave-survival creature effects (for now nothing).
void horde_effects_init();
// Level start: resets the behaviour record pools (for now there are none).
void ai_behaviours_level_start();
// Per pass (for now nothing).
void ai_behaviours_update();
// Per pass while no cutscene is in progress (for now nothing).
void ai_idle_update();
