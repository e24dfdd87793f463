#include "game/physics/physics_level.h"

void physics_level_start() {}

void physics_records_level_start() {}

void physics_level_end() {}
