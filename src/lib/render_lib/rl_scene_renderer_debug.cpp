// The scene renderer's shadow-caster debug view: every instance that casts
// into a shadow cascade drawn in a flat colour by how many cascades it
// casts into.
#include <bit>
#include <new>

#include "lib/jolib/util/hash/checksum.h"
#include "lib/render_lib/rl_generic_visibility_manager.h"
#include "lib/render_lib/rl_material.h"
#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "lib/render_lib/rl_scene.h"
#include "lib/render_lib/rl_scene_renderer.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_visibility_group.h"

namespace {

constexpr uint32_t k_not_built = 0xFFFF;
constexpr int32_t k_diffuse_register = 0;
constexpr int32_t k_specular_register = 1;

// Cascades 0-4: grey for none, then green, yellow, orange and red.
constexpr float k_cascade_colors[5][4] = {{0.5f, 0.5f, 0.5f, 1.0f},
                                          {0.0f, 1.0f, 0.0f, 1.0f},
                                          {1.0f, 1.0f, 0.0f, 1.0f},
                                          {1.0f, 0.5f, 0.0f, 1.0f},
                                          {1.0f, 0.0f, 0.0f, 1.0f}};

}  // namespace

// The debug material "shadowcaster_material": a static material over a
// record with the two constants of its technique.
struct rl_shadowcaster_material {
    rl_material_data data = {};
    float constants[2][4] = {{1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
    uint32_t names[2] = {};
    rl_static_material* material = nullptr;
    uint32_t id = k_not_built;
};

namespace {

// Builds the renderer's material on first use; false while its technique is
// missing.
bool build_shadowcaster_material(rl_scene_renderer* renderer)
{
    if (renderer->shadowcaster == nullptr) {
        void* const memory = rl_alloc_aligned(sizeof(rl_shadowcaster_material), 16);
        if (memory == nullptr) {
            return false;
        }
        renderer->shadowcaster = new (memory) rl_shadowcaster_material();
    }
    rl_shadowcaster_material& m = *renderer->shadowcaster;
    if (m.id != k_not_built) {
        return true;
    }
    const int32_t technique = rl_shader_library_find_technique(rl_shader_library::instance(), "rl_ir_diffuse_color");
    if (technique < 0) {
        return false;
    }
    m.names[k_diffuse_register] = checksum_stri_value("Diffuse_Color");
    m.names[k_specular_register] = checksum_stri_value("Specular_Power");
    m.data.technique = uint32_t(technique);
    m.data.name = checksum_stri_value("shadowcaster_material");
    m.data.constant_count = 2;
    m.data.constant_capacity = 2;
    m.data.constant_names = m.names;
    m.data.constants = m.constants;
    m.data.constant_cache_frame = 0xFFFF;
    m.material = rl_static_material_alloc();
    if (m.material == nullptr || !rl_static_material_set_data(m.material, &m.data)) {
        if (m.material != nullptr) {
            m.material->release();
            m.material = nullptr;
        }
        return false;
    }
    m.id = rl_material_library_register(m.material);
    return m.id != k_not_built;
}

}  // namespace

const float* rl_scene_renderer_shadowcaster_color(uint32_t shared_cascades)
{
    const int32_t n = std::popcount(shared_cascades);
    return k_cascade_colors[n < 4 ? n : 4];
}

uint32_t rl_scene_renderer_shadowcaster_material_id(const rl_scene_renderer* renderer)
{
    return renderer->shadowcaster != nullptr ? renderer->shadowcaster->id : k_not_built;
}

void rl_scene_renderer_release_shadowcaster(rl_scene_renderer* renderer)
{
    if (renderer->shadowcaster == nullptr) {
        return;
    }
    if (renderer->shadowcaster->material != nullptr) {
        renderer->shadowcaster->material->release();
    }
    renderer->shadowcaster->~rl_shadowcaster_material();
    rl_free(renderer->shadowcaster);
    renderer->shadowcaster = nullptr;
}

void rl_scene_renderer_draw_shadowcaster_view(rl_scene_renderer* renderer, bool)
{
    if (renderer->shadowcaster_view == 0 || !build_shadowcaster_material(renderer)) {
        return;
    }
    const rl_generic_visibility_manager* const m =
        renderer->scene != nullptr ? renderer->scene->visibility_manager : nullptr;
    const uint32_t cascades = m != nullptr ? m->shadow_cascade_mask : 0;
    rl_shadowcaster_material& debug = *renderer->shadowcaster;
    for (int32_t i = 0; i < renderer->instances.count; ++i) {
        auto* const instance = static_cast<rl_renderable_instance*>(renderer->instances.items[i]);
        const uint32_t views = instance->group != nullptr && instance->group_slot != -1
                                   ? instance->group->visible_views[instance->group_slot]
                                   : 0;
        const uint32_t shared = views & cascades;
        if (shared == 0) {
            continue;
        }
        const float* const color = rl_scene_renderer_shadowcaster_color(shared);
        for (int32_t c = 0; c < 4; ++c) {
            debug.constants[k_diffuse_register][c] = color[c];
        }
        debug.material->bind(0);
        instance->render(3);
        debug.material->unbind(0);
    }
}
