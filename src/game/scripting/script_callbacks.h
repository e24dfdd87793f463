// Script callbacks that objects raise. For now no script owns an object:
// there is no callback to start.
#pragma once

class base_object;

// The water callback of the script that holds the object.
void script_object_water_callback(base_object* object);
