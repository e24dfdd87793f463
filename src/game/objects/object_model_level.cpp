#include "game/objects/object_model_level.h"

void door_icons_level_start() {}

void action_nodes_level_start() {}

void object_list_level_start() {}

void object_model_level_start() {}

void object_model_callback_set() {}

void object_model_flags_level_start() {}

void flashpoints_sync_register() {}

void object_model_host_flag_set() {}

void object_model_level_end() {}

void object_model_level_begin(const level_settings* /*settings*/) {}
