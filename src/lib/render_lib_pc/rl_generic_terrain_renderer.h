// The terrain renderer and the undergrowth renderer. For now their
// initialisation and their draw for (camera, view mask) do nothing; the
// world renderers come with the mesh issue.
#pragma once

#include <cstdint>

class rl_camera;

class rl_generic_terrain_renderer {
public:
    virtual ~rl_generic_terrain_renderer() = default;
    virtual void draw(rl_camera* camera, uint32_t mask)
    {
        (void)camera;
        (void)mask;
    }
};

class rl_undergrowth_renderer {
public:
    virtual ~rl_undergrowth_renderer() = default;
    virtual void draw(rl_camera* camera, uint32_t mask)
    {
        (void)camera;
        (void)mask;
    }
};

/// The terrain renderer's part of a scene's initialisation.
void rl_generic_terrain_renderer_init();
/// The per-view steps of the terrain and undergrowth renderers; for now
/// they record their calls.
void rl_terrain_renderer_view_step();
void rl_undergrowth_renderer_view_step();

/// The per-view steps of the terrain and undergrowth renderers; for now
/// they record their calls.
void rl_terrain_renderer_view_step();
void rl_undergrowth_renderer_view_step();
