// Human, item, debris, brass and effect-object collision handlers: the handlers the collision registry enters into the
// contact code's tables. For now each only names itself in the physics trace: it keeps every contact point, writes no
// mass factors and changes nothing.
#pragma once

#include <cstdint>

#include "game/physics/collision_events.h"

// After the step, for its side.
void collide_item(collision_event* event, uint64_t value);
// After the step, for the pair.
void collide_item_vehicle(collision_event* event, uint64_t value);
// During the step: no factors.
bool mass_human_mover(vector4 out[2], physical_object* a, physical_object* b, uint64_t value);
// After the step, for the pair.
void collide_human_mover(collision_event* event, uint64_t value);
// A contact begins or ends.
void contact_human_end(const contact_event* event, uint64_t value);
// After the step, for its side.
void collide_debris(collision_event* event, uint64_t value);
// After the step, for its side.
void collide_effect_object(collision_event* event, uint64_t value);
// After the step, for its side.
void collide_brass(collision_event* event, uint64_t value);
