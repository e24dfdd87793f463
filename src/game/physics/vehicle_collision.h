// Vehicle collision damage and impact effects: the handlers the collision registry enters into the contact
// code's tables. For now each only names itself in the physics trace: it
// keeps every contact point, writes no mass factors and changes nothing.
#pragma once

#include <cstdint>

#include "game/physics/collision_events.h"

// After the step, for the pair.
void collide_vehicle_vehicle(collision_event* event, uint64_t value);
// After the step, for the pair.
void collide_vehicle_world(collision_event* event, uint64_t value);
// After the step, for the pair.
void collide_vehicle_tree(collision_event* event, uint64_t value);
// After the step, for the pair.
void collide_vehicle_mover(collision_event* event, uint64_t value);
// After the step, for its side.
void collide_vehicle(collision_event* event, uint64_t value);
