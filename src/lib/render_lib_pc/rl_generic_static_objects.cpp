#include "lib/render_lib_pc/rl_generic_static_objects.h"

#include "lib/jolib/util/hash/checksum.h"
#include "lib/render_lib/rl_platform.h"
#include "lib/render_lib_pc/rl_compositor.h"
#include "lib/render_lib_pc/rl_generic_base_render_pass.h"
#include "lib/render_lib_pc/rl_generic_batched_pass.h"
#include "lib/render_lib_pc/rl_generic_custom_light_volume.h"
#include "lib/render_lib_pc/rl_generic_dyn_texture.h"
#include "lib/render_lib_pc/rl_generic_primitive_renderer.h"
#include "lib/render_lib_pc/rl_generic_render_to_texture_pass.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_shader.h"
#include "lib/render_lib_pc/rl_generic_shader_library.h"
#include "lib/render_lib_pc/rl_generic_shadow_render_pass.h"
#include "lib/render_lib_pc/rl_generic_state_data.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_vertex_format_library.h"
#include "lib/render_lib_pc/rl_ngen_scene_renderer.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "lib/render_lib_pc/rl_shader_file.h"
#include "lib/render_lib_pc/rl_shader_pools.h"
#include "lib/render_lib_pc/rl_target_binding.h"
#include "lib/render_lib_pc/rl_unit_box.h"

// Every program that links the platform renderer links this file (see the
// library's link options), so the registrations below, and the platform
// side's table for the renderer core, always exist.
extern "C" void rl_generic_static_objects_link_anchor() {}

os_critical_section rl_state_object_cache_lock;
os_critical_section rl_query_pool_lock;
os_critical_section rl_resource_pool_lock_a;
os_critical_section rl_resource_pool_lock_b;
os_critical_section rl_dynamic_texture_lock;
os_critical_section rl_input_layout_cache_lock;
rwlock_cs rl_renderer_record_lock;

namespace {

rl_factory_registration g_state_manager("rl_generic_state_manager", RL_GENERIC_STATE_MANAGER_KEY,
                                        sizeof(rl_generic_state_manager), RL_GENERIC_STATE_MANAGERS);
rl_factory_registration g_state_data("rl_generic_state_data", RL_GENERIC_STATE_DATA_KEY, sizeof(rl_generic_state_data),
                                     RL_GENERIC_STATE_DATA_BLOCKS);
rl_factory_registration g_custom_light_volume("rl_generic_custom_light_volume",
                                              checksum_stri_value("rl_generic_custom_light_volume"),
                                              sizeof(rl_generic_custom_light_volume), 256);
// An empty pool of render passes counts in the renderer's overflow count.
struct warning_registration : rl_factory_registration {
    warning_registration(const char* name, uint32_t key, uint32_t size, int32_t objects)
        : rl_factory_registration(name, key, size, objects)
    {
        warn = 1;
    }
};
warning_registration g_base_render_pass("rl_generic_base_render_pass", RL_GENERIC_BASE_RENDER_PASS_KEY,
                                        sizeof(rl_generic_base_render_pass), RL_GENERIC_BASE_RENDER_PASSES);
rl_factory_registration g_batched_pass("rl_generic_batched_pass", RL_GENERIC_BATCHED_PASS_KEY,
                                       sizeof(rl_generic_batched_pass), 2);
rl_factory_registration g_shader("rl_generic_shader", RL_GENERIC_SHADER_KEY, sizeof(rl_generic_shader), 8192);
rl_factory_registration g_shadow_render_pass("rl_generic_shadow_render_pass",
                                             checksum_stri_value("rl_generic_shadow_render_pass"),
                                             sizeof(rl_generic_shadow_render_pass), 32);
rl_factory_registration g_cached_dyn_texture("rl_generic_cached_dyn_texture", RL_GENERIC_CACHED_DYN_TEXTURE_KEY,
                                             sizeof(rl_generic_cached_dyn_texture), RL_GENERIC_CACHED_DYN_TEXTURES);
warning_registration g_render_to_texture_pass("rl_generic_render_to_texture_pass",
                                              RL_GENERIC_RENDER_TO_TEXTURE_PASS_KEY,
                                              sizeof(rl_generic_render_to_texture_pass),
                                              RL_GENERIC_RENDER_TO_TEXTURE_PASSES);

rl_render_texture_manager* rl_generic_make_texture_manager()
{
    rl_generic_render_texture_manager* const manager = rl_render_texture_manager_create();
    if (manager != nullptr) {
        manager->initialize();
    }
    return manager;
}

void rl_generic_start_shader_pools(uint64_t base_pool_size, uint64_t pool_size)
{
    // Pools made and filled before the start-up are kept as they are.
    if (!rl_shader_pools_ready()) {
        rl_shader_pools_init(base_pool_size, pool_size);
        rl_shader_library_load_files();
    }
}

constexpr rl_platform k_generic_platform = {
    [] { rl_generic_renderer_create(); },
    [] { rl_generic_shader_library_create(); },
    [] { rl_generic_primitive_renderer_create(); },
    [] { rl_generic_vertex_format_library_create(); },
    []() -> rl_state_manager* { return rl_generic_state_manager_create(); },
    []() -> rl_scene_renderer* { return rl_ngen_scene_renderer_create(); },
    []() -> rl_base_render_pass* { return rl_generic_base_render_pass_create(); },
    rl_generic_make_texture_manager,
    rl_generic_start_shader_pools,
    rl_shader_pools_release,
    rl_shader_library_create_programs,
    rl_input_layout_cache_release,
    rl_compositor_startup,
    rl_compositor_draw_full_screen_quad,
    rl_unit_box_create,
    rl_unit_box_release,
    rl_device_acquire_immediate_context,
    rl_device_release_immediate_context,
    rl_texture_id_to_view,
    rl_bind_target_ids,
};

struct generic_platform_registration {
    generic_platform_registration() { rl_platform_register(&k_generic_platform); }
};
generic_platform_registration g_generic_platform;

}  // namespace

rl_factory_registration& rl_generic_render_to_texture_pass::registration()
{
    return g_render_to_texture_pass;
}

rl_factory_registration& rl_generic_cached_dyn_texture::registration()
{
    return g_cached_dyn_texture;
}

rl_factory_registration& rl_generic_state_manager::registration()
{
    return g_state_manager;
}

rl_factory_registration& rl_generic_state_data::registration()
{
    return g_state_data;
}

rl_factory_registration& rl_generic_custom_light_volume::registration()
{
    return g_custom_light_volume;
}

rl_factory_registration& rl_generic_base_render_pass::registration()
{
    return g_base_render_pass;
}

rl_factory_registration& rl_generic_batched_pass::registration()
{
    return g_batched_pass;
}

rl_factory_registration& rl_generic_shader::registration()
{
    return g_shader;
}

rl_factory_registration& rl_generic_shadow_render_pass::registration()
{
    return g_shadow_render_pass;
}
