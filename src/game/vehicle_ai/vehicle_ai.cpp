#include "game/vehicle_ai/vehicle_ai.h"

void vehicle_ai_system_init() {}

void vehicle_ai_level_init() {}

void vehicle_ai_requests_reset() {}
