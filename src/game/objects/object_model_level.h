// The object model at level start and end: the world's object lists, doors,
// action nodes, flashpoints and the host flag. For now only the calls the game
// core makes exist, and they do nothing. Main thread unless said otherwise.
#pragma once

struct level_settings;

// Looks up the effects "vfx_kickdooricon" and "vfx_handdooricon". For now
// nothing.
void door_icons_level_start();
// Resets the action nodes and registers the synced flags "action_node" and
// "action_node_restricted". For now nothing.
void action_nodes_level_start();
// Rebuilds its 1,700-entry free list. For now nothing.
void object_list_level_start();
// Runs the object model level-start steps and clears its shutting-down flag.
// For now nothing.
void object_model_level_start();
// Installs its callback. For now nothing.
void object_model_callback_set();
// Runs its reset and sets its flags. For now nothing.
void object_model_flags_level_start();
// Registers the synced value "flashpoints" (16 bytes). For now nothing.
void flashpoints_sync_register();
// Sets its flag. For now nothing.
void object_model_host_flag_set();
// Sets the object model shutting-down flag and runs the world level-end
// operation and the object model level-end steps. For now nothing.
void object_model_level_end();
// Level start, before anything of the world loads: the object model takes
// the level's settings. For now nothing.
void object_model_level_begin(const level_settings* settings);
