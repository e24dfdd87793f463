// What the frame asks of the particles, the code effects and the
// projectiles: the particles' render-thread step and the per-frame scene
// updates. None of them draws anything yet.
#pragma once

void particles_render_thread_step();
void code_effects_scene_update();
void projectiles_scene_update();
