// General mover and projectile collision handlers: the handlers the collision registry enters into the contact
// code's tables. For now each only names itself in the physics trace: it
// keeps every contact point, writes no mass factors and changes nothing.
#pragma once

#include <cstdint>

#include "game/physics/collision_events.h"

// After the step, for its side.
void collide_projectile(collision_event* event, uint64_t value);
// During the step: keeps the point.
bool contact_point_mover(bool is_new, collision_event* event, uint64_t value);
// After the step, for its side.
void collide_mover(collision_event* event, uint64_t value);
// After the step, for the pair.
void collide_mover_mover(collision_event* event, uint64_t value);
// After the step, for the pair.
void collide_mover_world(collision_event* event, uint64_t value);
// A contact begins or ends.
void contact_mover_world_end(const contact_event* event, uint64_t value);
