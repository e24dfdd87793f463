// The simulated water surface around the camera. For now there is none: its
// set-up at world creation only names itself in the physics trace.
#pragma once

void water_surface_setup();
