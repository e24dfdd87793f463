// What the frame asks of players and humans: the players' render-thread
// step, the humans' per-frame scene update and whether the local player is
// in a far view (riding a vehicle high up while flying), which raises the
// near plane. For now no player exists: the steps do nothing and the far
// view is off unless a test sets it.
#pragma once

void player_render_thread_step();
void humans_scene_update();
bool player_far_view_active();
void player_far_view_set_for_test(bool on);
