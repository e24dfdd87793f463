// The collision handler registry: which game code runs when two objects
// touch, entered by object type (raw type id) or by pair of types (their
// classes' symmetric slot) into the contact code's tables once per world
// creation. A later registration of a slot and half replaces an earlier one.
// Main thread, at world creation.
#pragma once

#include <cstdint>

#include "game/physics/collision_events.h"

// Makes the listener lock if needed and empties every table.
void collision_handlers_clear();
void collision_register_pair_handler(uint32_t type_a, uint32_t type_b, collision_handler handler, uint64_t value);
// is_end false: the begin handler, the point filter (may be null) and the
// begin value; true: the end handler and value (the filter is ignored). The
// other half of the slot stays.
void collision_register_contact_handler(uint32_t type_a, uint32_t type_b, bool is_end, contact_begin_handler handler,
                                        contact_point_filter filter, uint64_t value);
void collision_register_mass_handler(uint32_t type_a, uint32_t type_b, contact_mass_handler handler, uint64_t value);
// Type ids of 63 or more are ignored.
void collision_register_object_handler(uint32_t type, object_collision_handler handler, uint64_t value);
void collision_register_contact_point_handler(uint32_t type, contact_point_handler handler, uint64_t value);

// Clears the tables and makes the game's 38 registrations, all with value 0.
void collision_handlers_register_all();

// The two handlers that do nothing but make their pairs tracked (a vehicle
// on a tree, a human on the static world).
void collision_empty_contact_handler(const contact_event* event, uint64_t value);
