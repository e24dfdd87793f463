#include "game/vehicle/vehicle_packages.h"

void vehicles_remove_missing_package() {}
