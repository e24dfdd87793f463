// The humans' start-up tables and effects. For now no table is read: the
// calls exist and do nothing. Main thread.
#pragma once

// Reads death_faces.xtbl and emotions.xtbl (eye and blink bones).
void human_system_load_faces();

// Loads the parachute and free-fall animations.
void parachute_init();

// Looks up the burning-human effects.
void human_fire_effects_init();

// Looks up the dripping-human effects.
void human_drip_effects_init();

// Reads drunk_levels.xtbl with the vomit and smoke effects.
void drunk_levels_load();

// Reads character_visemes.xtbl.
void visemes_load();

// Sets up the player customization components.
void player_customization_components_init();

// Reads metered_sprint.xtbl for the player.
void player_startup();

// Reads aim_assist.xtbl.
void aim_assist_load();
