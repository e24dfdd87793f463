#include "game/objects/level_objects.h"

void triggers_init() {}

void level_objects_level_start() {}

void photo_ops_table_load() {}

void trigger_volumes_update() {}

void level_objects_update() {}

void object_indicators_do_frame() {}
