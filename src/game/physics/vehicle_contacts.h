// Vehicle contact filters, mass scaling and contact events: the handlers the collision registry enters into the contact
// code's tables. For now each only names itself in the physics trace: it
// keeps every contact point, writes no mass factors and changes nothing.
#pragma once

#include <cstdint>

#include "game/physics/collision_events.h"

// During the step: keeps the point.
bool contact_point_vehicle(bool is_new, collision_event* event, uint64_t value);
// A contact begins or ends.
void contact_vehicle_world(const contact_event* event, uint64_t value);
// During the step: disables nothing.
bool contact_vehicle_world_filter(physical_object* a, physical_object* b, hkpRigidBody* body_a, hkpRigidBody* body_b,
                                  const uint32_t* keys_a, const uint32_t* keys_b, const vector4& position,
                                  const vector4& normal);
// A contact begins or ends.
void contact_vehicle_mover(const contact_event* event, uint64_t value);
// A contact begins or ends.
void contact_vehicle_vehicle(const contact_event* event, uint64_t value);
// During the step: disables nothing.
bool contact_vehicle_vehicle_filter(physical_object* a, physical_object* b, hkpRigidBody* body_a, hkpRigidBody* body_b,
                                    const uint32_t* keys_a, const uint32_t* keys_b, const vector4& position,
                                    const vector4& normal);
// A contact begins or ends.
void contact_vehicle_human(const contact_event* event, uint64_t value);
// During the step: no factors.
bool mass_vehicle_vehicle(vector4 out[2], physical_object* a, physical_object* b, uint64_t value);
// During the step: no factors.
bool mass_vehicle_mover(vector4 out[2], physical_object* a, physical_object* b, uint64_t value);
// During the step: no factors.
bool mass_vehicle_human(vector4 out[2], physical_object* a, physical_object* b, uint64_t value);
