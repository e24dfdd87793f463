#include "game/vehicle/vehicle_startup.h"

void vehicle_system_init() {}

void vehicle_system_shutdown() {}
