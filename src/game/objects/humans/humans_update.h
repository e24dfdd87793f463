// The humans' and players' slots in the gameplay driver's pass and their
// frame steps. The humans' own per-pass entries (human_pre_pass,
// human_locomotion_pass, the pose-job kick and finish, human_anim_pre_pass,
// the movement sequence, player_vehicle_streaming_brake,
// human_post_physics_update, human_travel_pass, players_late_update,
// player_get_streaming_focus, human_weapon_pass, world_income_update) are not
// one to one with these slots: the humans place them here in their
// own fixed order. For now every slot is empty. Main thread.
#pragma once

// Players (for now nothing; the players' per-pass entries).
void players_update();
// Humans before movement, frame time (for now nothing; human_pre_pass).
void humans_pre_update();
// Locomotion, frame time (for now nothing; human_locomotion_pass).
void locomotion_update();
// Human movement, first step (for now nothing; the pose-job kick).
void human_movement_update_a();
// Human movement, second step (for now nothing; the pose-job finish).
void human_movement_update_b();
// Human movement, third step; runs twice a pass (for now nothing;
// human_anim_pre_pass and the movement sequence).
void human_movement_update_c();
// Human visual state, frame time (for now nothing).
void human_visuals_update();
// Melee (for now nothing).
void melee_update();
// Free fall and parachutes (for now nothing).
void skydive_update();
// Players before physics (for now nothing; player_vehicle_streaming_brake).
void players_pre_physics_update();
// Humans after physics, frame time (for now nothing;
// human_post_physics_update).
void humans_post_physics_update();
// Human movement after physics, frame time (for now nothing;
// human_travel_pass).
void human_movement_post_physics();
// The per-pass human update (for now nothing).
void human_process();
// Human ray queries (for now nothing; human_weapon_pass).
void human_queries_update();
// Players after the camera (for now nothing; players_late_update).
void players_post_update();
// The local player's streaming focus (for now nothing;
// player_get_streaming_focus).
void player_focus_get();
// Humans, late in the pass (for now nothing; world_income_update).
void humans_late_update();
// The player composites' frame side (for now nothing).
void player_composites_frame();
// The humans' frame side (for now nothing).
void humans_frame();
// The players' frame side (for now nothing).
void players_frame();
// Releases the extra characters whose release was asked, once a frame (for
// now none is loaded: nothing).
void extra_characters_update();
