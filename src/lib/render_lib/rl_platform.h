// What the renderer core needs of its platform side: the classes only the
// platform can make, and the few device operations the core runs between
// them, because they touch the GPU device layer. The platform side fills
// one table during static initialisation (rl_platform_register), so it is
// in place before main; the core reaches the platform only through this
// table and through the virtual operations of its own classes
// (rl_renderer, rl_state_manager, rl_shader_library, rl_render_pass, ...),
// and never includes the platform's headers.
//
// Until a platform registers, every entry answers as an empty pool would:
// no object, false, no view, nothing done. Register before main; read from
// any thread.
#pragma once

#include <cstdint>

class rl_render_texture_manager;
class rl_scene_renderer;
class rl_state_manager;
class rl_base_render_pass;

namespace gpu {
class ShaderResourceView;
}  // namespace gpu

struct rl_platform {
    // The singletons of the start-up's "RL: factory" phase, made in this
    // order (the core makes the debug drawer between the primitive renderer
    // and the vertex-format library); each registers itself as the
    // instance of its core class.
    void (*create_renderer)();
    void (*create_shader_library)();
    void (*create_primitive_renderer)();
    void (*create_vertex_format_library)();
    // A state manager with its own state data block and default states;
    // null (one renderer overflow counted) when the pool is empty.
    rl_state_manager* (*create_state_manager)();
    // The scene renderer every scene makes; null without room.
    rl_scene_renderer* (*create_scene_renderer)();
    // A render pass from the platform's pool of two; null when it is empty.
    rl_base_render_pass* (*create_render_pass)();
    // The renderer's render-texture manager, made and initialised for the
    // thread's window context; null without room.
    rl_render_texture_manager* (*create_render_texture_manager)();
    // The pools of the shader library files, made with these sizes (0: the
    // default) and filled from the technique files, unless they exist; and
    // their release.
    void (*start_shader_pools)(uint64_t base_pool_size, uint64_t pool_size);
    void (*release_shader_pools)();
    // The device programs of every loaded file and a shader per file,
    // registered with the shader library; false when the shader pool ran
    // out.
    bool (*create_shader_programs)();
    // Every cached input layout released (renderer shutdown).
    void (*release_input_layouts)();
    // The compositor made and initialised (start-up), and its full-screen
    // triangle drawn over the bound target with the bound states.
    void (*start_compositor)();
    void (*draw_full_screen_quad)(int32_t mode);
    // The unit box's device buffers, made at the end of the start-up's other
    // systems and released first at shutdown.
    void (*create_unit_box)();
    void (*release_unit_box)();
    // The device's immediate context taken by and given back from the
    // calling thread, inside the render-context lock.
    void (*acquire_immediate_context)();
    void (*release_immediate_context)();
    // The shader-resource view of a texture id, resolved without a cache.
    gpu::ShaderResourceView* (*texture_view)(int32_t texture);
    // Binds the render targets of a colour id and a depth id (-1: none) on
    // the calling thread's state manager.
    void (*bind_target_ids)(int32_t color, int32_t depth);
};

/// Makes `platform` the renderer's platform side (it must live as long as
/// the process).
void rl_platform_register(const rl_platform* platform);
/// The registered platform, else the one that has nothing.
const rl_platform& rl_platform_get();
