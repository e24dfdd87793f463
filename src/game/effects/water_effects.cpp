#include "game/effects/water_effects.h"

void object_water_splash(physical_object*, int32_t, float) {}

void effect_object_water_entry(effect_object*) {}
