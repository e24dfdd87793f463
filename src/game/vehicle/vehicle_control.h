// What game-core code does to a vehicle it moves about (debris flows): hide
// and show it, teleport it, fade it in, suspend its physics and give it a
// velocity. For now vehicles have no physics, visuals or drivers: the calls
// do nothing.
#pragma once

#include <cstdint>

#include "game/objects/object_handle.h"
#include "lib/jolib/util/math/math_types.h"

class vehicle;

void vehicle_set_hidden(object_handle handle, bool hidden);
// Keeps the orientation and the driver.
void vehicle_teleport(vehicle* v, const vector3& position, const matrix33& orientation);
void vehicle_fade_in(vehicle* v, int32_t ms);
void vehicle_set_physics_suspended(vehicle* v, bool suspended);
void vehicle_set_linear_velocity(vehicle* v, const vector3& velocity);
void vehicle_set_angular_velocity(vehicle* v, const vector3& velocity);
