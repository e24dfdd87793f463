// The object model's start-up: items, morph containers, the world object and
// the type index. For now no table is read: the calls exist and do nothing.
// Main thread.
#pragma once

// Sets up the object model's game render task.
void object_render_task_init();

// Loads the inventory items and items_color_pool.xtbl.
void items_load();

// Loads the player morph containers.
void morph_containers_load();

// Sets up the world object with the "objects" pool.
void world_object_init();

// Empties the two object lists.
void object_lists_reset();

// Fills the object type index table.
void object_type_index_init();

// Looks up the four special weapon items by name.
void special_weapon_items_resolve();

// Reads level_objects.xtbl.
void level_objects_load();

// Reads action_node_groups.xtbl, action_node_notoriety.xtbl and
// action_node_npcs.xtbl.
void action_node_tables_load();

// Resolves the action node groups.
void action_node_links_resolve();

// Reads damage_regions.xtbl.
void damage_regions_load();
