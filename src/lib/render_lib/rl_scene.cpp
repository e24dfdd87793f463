#include "lib/render_lib/rl_scene.h"

#include <new>
#include <utility>

#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/render_lib/rl_generic_terrain_renderer.h"
#include "lib/render_lib/rl_generic_visibility_manager.h"
#include "lib/render_lib/rl_light.h"
#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_platform.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_scene_renderer.h"
#include "lib/render_lib/rl_static_objects.h"
#include "lib/render_lib/rl_visibility_group.h"

namespace {

rl_live_counter g_scenes;

constexpr uint64_t k_pool_alignment = 256;
constexpr int32_t k_default_light_type = RL_LIGHT_DEFAULT;
constexpr float k_default_light_inner = 10000.0f;
constexpr float k_default_light_outer = 10001.0f;
// Members each group has room for (the game's instance and light pools).
constexpr int32_t k_instance_members = 4096;
constexpr int32_t k_light_members = 2048;
constexpr int32_t k_third_members = 256;

void release_group(rl_visibility_group*& group)
{
    if (group != nullptr) {
        group->release();
        group = nullptr;
    }
}

// The default light lights nothing: black, far away, and out of the light
// group.
void make_default_light(rl_scene* scene)
{
    rl_light* const light = rl_light_alloc();
    scene->default_light = light;
    if (light == nullptr) {
        return;
    }
    light->type = k_default_light_type;
    rl_light_set_position(light, {1000.0f, 1000.0f, 0.0f});
    light->color = {0.0f, 0.0f, 0.0f, 1.0f};
    light->inner_radius = k_default_light_inner;
    light->outer_radius = k_default_light_outer;
    rl_scene_entity_bounds_changed(light);
    rl_light_set_local_bounds(light, k_default_light_outer,
                              {k_default_light_outer, k_default_light_outer, k_default_light_outer});
    rl_scene_op_execute(RL_SCENE_OP_REMOVE_LIGHT, light);
}

}  // namespace

rl_scene::rl_scene()
{
    rl_scene_tone_defaults(&tone);
    environment.matrix_a = rl_identity_matrix44;
    environment.matrix_b = rl_identity_matrix44;
    visibility_manager = rl_visibility_manager_create();
    const std::pair<rl_visibility_group**, int32_t> groups[] = {
        {&instance_group, k_instance_members}, {&light_group, k_light_members}, {&third_group, k_third_members}};
    for (const auto& [group, capacity] : groups) {
        *group = rl_visibility_group_create();
        if (*group != nullptr && !rl_visibility_group_init(*group, capacity)) {
            release_group(*group);
        }
    }
}

rl_scene::~rl_scene()
{
    if (default_light != nullptr) {
        default_light->release();
        default_light = nullptr;
    }
    if (visibility_manager != nullptr) {
        visibility_manager->release();
        visibility_manager = nullptr;
    }
    if (renderer != nullptr) {
        renderer->release();
        renderer = nullptr;
        rendering_renderer = nullptr;
    }
    release_group(instance_group);
    release_group(light_group);
    release_group(third_group);
    pool.release_all();
    if (pool_block != nullptr) {
        pool.init(nullptr, 0, "jolib_mempool", k_pool_alignment, ALLOCATOR_FLAG_OWNER_BLOCK);
        heap_free_locked(pool_block);
        pool_block = nullptr;
    }
    if (rl_get_current_scene() == this) {
        rl_set_current_scene(nullptr);
    }
    if (occluders.owns_storage != 0) {
        rl_free(occluders.items);
    }
}

void rl_scene::release()
{
    rl_counted_release(g_scenes, this);
}

rl_scene* rl_scene_create()
{
    return rl_counted_create<rl_scene>(g_scenes, 16);
}

bool rl_scene_init(rl_scene* scene)
{
    rl_scene* const previous = rl_get_current_scene();
    rl_set_current_scene(scene);
    scene->initialised = 1;
    if (scene->occluders.items == nullptr) {
        scene->occluders.items =
            static_cast<rl_scene_occluder*>(rl_alloc_aligned(sizeof(rl_scene_occluder) * RL_SCENE_OCCLUDERS, 8));
        scene->occluders.capacity = scene->occluders.items != nullptr ? RL_SCENE_OCCLUDERS : 0;
        scene->occluders.owns_storage = scene->occluders.items != nullptr ? 1 : 0;
    }
    bool ok = false;
    if (scene->renderer == nullptr) {
        scene->renderer = rl_platform_get().create_scene_renderer();
    }
    if (scene->pool_block == nullptr) {
        scene->pool_block = heap_alloc_locked(RL_SCENE_POOL_BYTES, k_pool_alignment);
        if (scene->pool_block != nullptr) {
            scene->pool.init(scene->pool_block, RL_SCENE_POOL_BYTES, "jolib_mempool", k_pool_alignment,
                             ALLOCATOR_FLAG_OWNER_BLOCK);
        }
    }
    if (scene->renderer != nullptr && scene->pool_block != nullptr) {
        scene->renderer->initialise(&scene->pool);
        rl_generic_terrain_renderer_init();
        scene->rendering_renderer = scene->renderer;
        scene->renderer->scene = scene;
        ok = true;
    }
    if (scene->default_light == nullptr) {
        make_default_light(scene);
    }
    rl_set_current_scene(previous);
    return ok;
}

int32_t rl_scene_render_view(rl_scene* scene, int32_t a, int32_t b)
{
    rl_scene_renderer* const r = scene->rendering_renderer;
    return r != nullptr ? r->render_view(r->view_id(a, b), a, uint8_t(b & 0xFF)) : 0;
}

int32_t rl_scene_render_frame(rl_scene* scene)
{
    return scene->rendering_renderer != nullptr ? scene->rendering_renderer->render_frame() : 0;
}

void rl_scene_reset_pipeline_history(rl_scene* scene, int32_t value)
{
    if (rl_scene_ops_deferred()) {
        rl_scene_op_queue(RL_SCENE_OP_RESET_DRAW_CACHE, reinterpret_cast<void*>(uintptr_t(value & 0xFF)));
        return;
    }
    rl_scene_reset_draw_cache(scene);
}

void rl_scene_reset_draw_cache(rl_scene* scene)
{
    if (scene != nullptr && scene->renderer != nullptr) {
        scene->renderer->pipeline_history = 0;
        scene->renderer->history_index = -1;
    }
}

bool rl_scene_refresh_due(rl_scene* scene, const vector3& point)
{
    if (vector3_length(point - scene->render_origin) <= RL_SCENE_REFRESH_DISTANCE) {
        return false;
    }
    const rl_renderer* const renderer = rl_renderer::instance();
    const uint32_t frame = renderer != nullptr ? renderer->frame_counter : 0;
    const uint32_t origin = uint32_t(scene->origin_frame);
    // Unsigned: the first origin frame, -1, puts every frame outside.
    if (frame >= origin && frame <= origin + RL_SCENE_REFRESH_FRAMES) {
        return false;
    }
    scene->render_origin = point;
    scene->origin_frame = int32_t(frame);
    return true;
}

void rl_scene_add_render_to_texture_pass(rl_scene* scene, rl_render_to_texture_pass* pass)
{
    if (scene->visibility_manager != nullptr) {
        rl_visibility_manager_add_render_to_texture_pass(scene->visibility_manager, pass);
    }
}

int32_t rl_scene_add_occluder(rl_scene* scene, rl_scene_entity* occluder, int32_t* index)
{
    rl_scene_occluder_list& list = scene->occluders;
    const int32_t at = list.count < list.capacity ? list.count++ : -1;
    if (at != -1) {
        list.items[at] = {occluder, index};
    }
    if (index != nullptr) {
        *index = at;
    }
    return at;
}

void rl_scene_remove_occluder(rl_scene* scene, int32_t index)
{
    rl_scene_occluder_list& list = scene->occluders;
    if (index < 0 || index >= list.count) {
        return;
    }
    if (list.items[index].index != nullptr) {
        *list.items[index].index = -1;
    }
    list.items[index] = list.items[--list.count];
    if (index < list.count && list.items[index].index != nullptr) {
        *list.items[index].index = index;
    }
}

int32_t rl_scene_live_count()
{
    return g_scenes.live.load();
}

int32_t rl_scene_peak_count()
{
    return g_scenes.peak.load();
}
