// The render settings the game hands to the scene renderer of its render
// context. Until the scene renderer exists the last record given is kept
// (the world's open resets it). Main thread only.
#pragma once

struct rl_render_settings;

// Hands the settings to the scene renderer of the game's render context.
void scene_renderer_set_settings(const rl_render_settings& settings);
// The last record handed over, or null before the first.
const rl_render_settings* scene_renderer_settings();
