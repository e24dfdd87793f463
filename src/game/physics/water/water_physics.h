// Buoyancy and drag in water. For now nothing floats: the pass's water step
// and the level's reset and clear only name themselves in the physics trace.
#pragma once

void water_physics_step();
void water_physics_reset();
void water_physics_clear();
/// The render thread's step of the dynamic water (inside its pass); nothing
/// moves the water yet.
void water_physics_render_step();
