#include "game/vehicle/vehicle_render_hooks.h"

void vehicle_deformation_render_step() {}
void vehicles_scene_update() {}
