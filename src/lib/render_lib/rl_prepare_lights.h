// The lighting's per-view preparation of the visible lights (shadow
// casters, light jobs). For now it records its call.
#pragma once

class rl_scene_renderer;

void rl_prepare_lights(rl_scene_renderer* renderer);
