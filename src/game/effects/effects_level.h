// Game effects at level start and end: emitters, slots, lists, the game script
// and its render tasks. For now only the calls the game core makes exist, and
// they do nothing. Main thread unless said otherwise.
#pragma once

// Sets each timed emitter timer to a random time between its minimum and
// maximum (seconds x 1,000); marks the emitters set up. For now nothing.
void effect_emitters_level_start();
// At level start: the four slots of the player-following volume effects get
// volume id -1, effect handle 0, both flags clear and the linger timer unset,
// all in the free list; the active list is empty. For now nothing.
void ambient_volume_effect_slots_init();
// Resets the effect system record pools. For now nothing.
void effects_level_start();
// Looks up the effect "glass_shoot". For now nothing.
void glass_effect_level_start();
// Empties its effect list. For now nothing.
void effect_list_level_start();
// Clears its 256-byte effect table and the table count. For now nothing.
void effect_table_clear();
// Starts the game script system and the level scripts with the three stored
// script names . For now nothing.
void game_script_level_start();
// Names its pool "light set", sets it up over its 128 KiB block and empties it.
// For now nothing.
void light_sets_level_start();
// Clears its records and takes the current game time. For now nothing.
void weather_effects_level_start();
// Releases its pooled records and reseeds its random table. For now nothing.
void effect_records_level_start();
// Enables and clears the four effect slot lists. For now nothing.
void effect_slots_level_start();
// Resets and registers the effects game render task. For now nothing.
void effects_render_task_level_start();
// Clears the enabled flag of the four effect slot lists. For now nothing.
void effect_slots_level_end();
// Unregisters the effects game render task. For now nothing.
void effects_render_task_level_end();
// Unlinks every entry of its effect list. For now nothing.
void effect_list_level_end();
// At level end: every active slot's effect object is destroyed through the
// world and the slot, reset as above, returns to the free list. For now
// nothing.
void ambient_volume_effect_slots_clear();
// Destroys the emitter objects of the level and marks every emitter unset. For
// now nothing.
void effect_emitters_level_end();
// Ends the level scripts (the game script level-end step). For now nothing.
void game_script_level_end();
// Releases the effect streaming containers found in its name table (16,000
// entries). For now nothing.
void effect_containers_level_end();
// Stores the level's three script names for the game script. For now
// nothing.
void game_script_names_set(const char* first, const char* second, const char* third);
