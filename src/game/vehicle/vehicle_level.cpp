#include "game/vehicle/vehicle_level.h"

void vehicles_level_start() {}

void vehicle_level_start() {}

void searchlight_laser_sync_register() {}

void searchlight_laser_sync_unregister() {}

void vehicle_level_end() {}
