#include "game/scripting/script_callbacks.h"

void script_object_water_callback(base_object*) {}
