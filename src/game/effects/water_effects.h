// Water effects of objects. For now there are no particle effects: the
// splash and the effect objects' water handling do nothing.
#pragma once

#include <cstdint>

class physical_object;
class effect_object;

void object_water_splash(physical_object* object, int32_t kind, float surface_height);
void effect_object_water_entry(effect_object* effect);
