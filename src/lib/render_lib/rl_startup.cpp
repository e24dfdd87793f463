#include "lib/render_lib/rl_startup.h"

#include <atomic>

#include "lib/render_lib/rl_clb_projector.h"
#include "lib/render_lib/rl_deformation_weights.h"
#include "lib/render_lib/rl_draw.h"
#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_gpu_vis.h"
#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_meteor_shower.h"
#include "lib/render_lib/rl_particle_renderer.h"
#include "lib/render_lib/rl_platform.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_shadow_system.h"
#include "lib/render_lib/rl_shared_tables.h"
#include "lib/render_lib/rl_skin_bone_pools.h"
#include "lib/render_lib/rl_sky_orbitals.h"
#include "lib/render_lib/rl_star_field.h"

namespace {

std::atomic<bool> g_started{false};
// Set from the first phase on: shutdown has something to undo.
bool g_running = false;

struct profile_phase {
    explicit profile_phase(const char* name) { rl_profile_begin(name); }
    ~profile_phase() { rl_profile_end(); }
    profile_phase(const profile_phase&) = delete;
    profile_phase& operator=(const profile_phase&) = delete;
};

void start_other_systems(const rl_init_settings& settings)
{
    profile_phase phase("RL: other systems");
    rl_platform_get().start_compositor();
    rl_material_library_reset();
    rl_material_set_allocator(settings.material_allocator);
    rl_particle_renderer* particles = rl_particle_renderer::instance();
    if (particles == nullptr) {
        particles = rl_particle_renderer_create();
    }
    if (particles != nullptr) {
        particles->initialise();
    }
    if (rl_primitive_renderer* primitives = rl_primitive_renderer::instance()) {
        primitives->init();
    }
    if (rl_draw* draw = rl_draw::instance()) {
        draw->init();
    }
    rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_DIRECT);
    if (rl_shadow_system* shadows = rl_shadow_system_get()) {
        shadows->initialise();
    }
    rl_clb_projector_load_shaders();
    rl_deformation_weights_init();
    if (rl_star_field* stars = rl_star_field_create()) {
        stars->initialise();
    }
    if (rl_meteor_shower* meteors = rl_meteor_shower_create()) {
        meteors->initialise();
    }
    rl_sky_orbitals_init();
    rl_platform_get().create_unit_box();
}

}  // namespace

void rl_startup(const rl_init_settings& settings)
{
    if (g_started.load() || g_running) {
        return;
    }
    g_running = true;
    rl_render_context_set_main_thread();
    rl_memory_set_settings(settings);
    const rl_platform& platform = rl_platform_get();
    {
        profile_phase phase("RL: factory");
        rl_factory_startup();
        platform.start_shader_pools(settings.shader_base_pool_size, settings.shader_pool_size);
        rl_skin_bone_pools_init();
        platform.create_renderer();
        platform.create_shader_library();
        platform.create_primitive_renderer();
        rl_draw_create();
        platform.create_vertex_format_library();
    }
    rl_renderer* const renderer = rl_renderer::instance();
    if (renderer == nullptr || !renderer->initialise(rl_get_settings()) || renderer->ready == 0) {
        return;
    }
    {
        profile_phase phase("RL: shader library");
        if (rl_shader_library* library = rl_shader_library::instance()) {
            library->init();
        }
    }
    start_other_systems(settings);
    {
        profile_phase phase("RL: gpu visibility");
        rl_gpu_vis_init();
    }
    rl_state_slots_reset();
    rl_shuffled_ramp_init();
    g_started.store(true);
    renderer->post_start();
}

bool rl_is_started()
{
    return g_started.load();
}

void rl_shutdown()
{
    if (!g_running) {
        return;
    }
    // A frame the main thread left open is ended, so that a replay still
    // waiting for it returns.
    rl_primitive_renderer_shutdown();
    // Whatever is still queued refers to objects of the pools below.
    rl_scene_ops_flush();
    rl_platform_get().release_unit_box();
    if (rl_thread_is_initialized()) {
        rl_shutdown_thread();
    }
    rl_singletons_release_all();
    const rl_platform& platform = rl_platform_get();
    platform.release_input_layouts();
    rl_release_immediate_state_manager();
    rl_material_library_release_states();
    rl_factory_shutdown();
    platform.release_shader_pools();
    rl_memory_clear_settings();
    g_started.store(false);
    g_running = false;
}
