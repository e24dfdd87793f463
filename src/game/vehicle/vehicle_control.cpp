#include "game/vehicle/vehicle_control.h"

void vehicle_set_hidden(object_handle, bool) {}

void vehicle_teleport(vehicle*, const vector3&, const matrix33&) {}

void vehicle_fade_in(vehicle*, int32_t) {}

void vehicle_set_physics_suspended(vehicle*, bool) {}

void vehicle_set_linear_velocity(vehicle*, const vector3&) {}

void vehicle_set_angular_velocity(vehicle*, const vector3&) {}
