#include "game/physics/physics_startup.h"

void physics_slots_init() {}
