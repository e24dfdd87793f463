// What the frame asks of vehicles: the deformation's render-thread step and
// the vehicles' per-frame scene update. Nothing deforms yet.
#pragma once

void vehicle_deformation_render_step();
void vehicles_scene_update();
