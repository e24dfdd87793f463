#include "game/objects/object_startup.h"

void object_render_task_init() {}

void items_load() {}

void morph_containers_load() {}

void world_object_init() {}

void object_lists_reset() {}

void object_type_index_init() {}

void special_weapon_items_resolve() {}

void level_objects_load() {}

void action_node_tables_load() {}

void action_node_links_resolve() {}

void damage_regions_load() {}
