#include "lib/render_lib/rl_generic_visibility_manager.h"

#include <cstring>
#include <new>

#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_render_to_texture_pass.h"
#include "lib/render_lib/rl_renderer_metrics.h"
#include "lib/render_lib/rl_scene.h"
#include "lib/render_lib/rl_scene_entity.h"
#include "lib/render_lib/rl_scene_renderer.h"
#include "lib/render_lib/rl_visibility_group.h"

void rl_generic_visibility_manager::release()
{
    rl_destroy_and_free(this);
}

rl_generic_visibility_manager* rl_visibility_manager_create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_generic_visibility_manager), 16);
    return memory != nullptr ? new (memory) rl_generic_visibility_manager() : nullptr;
}

void rl_visibility_manager_add_render_to_texture_pass(rl_generic_visibility_manager* manager,
                                                      rl_render_to_texture_pass* pass)
{
    if (pass->ring != nullptr) {
        return;
    }
    rl_render_to_texture_pass* const head = manager->passes;
    if (head == nullptr) {
        pass->next = pass;
        pass->prev = pass;
        manager->passes = pass;
    } else {
        pass->next = head;
        pass->prev = head->prev;
        head->prev->next = pass;
        head->prev = pass;
    }
    pass->ring = manager;
    ++manager->pass_count;
}

void rl_visibility_manager_remove_render_to_texture_pass(rl_generic_visibility_manager* manager,
                                                         rl_render_to_texture_pass* pass)
{
    if (pass->ring != manager || manager == nullptr) {
        return;
    }
    if (pass->next == pass) {
        manager->passes = nullptr;
    } else {
        pass->prev->next = pass->next;
        pass->next->prev = pass->prev;
        if (manager->passes == pass) {
            manager->passes = pass->next;
        }
    }
    pass->prev = nullptr;
    pass->next = nullptr;
    pass->ring = nullptr;
    --manager->pass_count;
}

namespace {

void visibility_add(rl_category_list* list, rl_scene_entity* entity)
{
    if (list == nullptr) {
        return;
    }
    if (list->count >= list->capacity) {
        rl_renderer_metrics_warn(RL_METRICS_CATEGORY_LIST_FULL);
        return;
    }
    list->items[list->count++] = entity;
}

// The category list slot of an instance's render layer (-1: none).
int32_t visibility_slot_of_layer(uint8_t layer)
{
    switch (layer) {
        case 1:
            return 1;
        case 4:
            return 4;
        case 5:
            return 5;
        case 7:
            return 7;
        default:
            return -1;
    }
}

}  // namespace

void rl_visibility_manager_set_camera(rl_generic_visibility_manager* manager, rl_camera* camera, rl_scene* scene)
{
    manager->camera = camera;
    manager->scene = scene;
    if (camera == nullptr) {
        return;
    }
    rl_camera_update_current(camera);
    const rl_frustum* const frusta[2] = {&camera->frustum, &camera->frustum_b};
    constexpr int32_t per_frustum = RL_VISIBILITY_CULLING_VECTORS / 2;
    for (int32_t f = 0; f < 2; ++f) {
        for (int32_t v = 0; v < per_frustum; ++v) {
            std::memcpy(manager->culling_vectors[f * per_frustum + v], frusta[f]->grouped(v), sizeof(float) * 4);
        }
    }
    manager->camera_values[0] = camera->near_distance;
    manager->camera_values[1] = camera->far_distance;
    manager->camera_values[2] = camera->far_b;
    manager->camera_values[3] = camera->fov;
}

void rl_visibility_manager_take_queries(rl_generic_visibility_manager* manager)
{
    manager->query_count = 0;
    manager->query_bits = 0;
    rl_render_to_texture_pass* pass = manager->passes;
    for (int32_t p = 0; p < manager->pass_count && pass != nullptr; ++p, pass = pass->next) {
        if (!pass->enabled || !pass->active) {
            continue;
        }
        const int32_t faces = rl_render_to_texture_pass_face_count(pass);
        for (int32_t face = 0; face < faces; ++face) {
            if (manager->query_count == RL_VISIBILITY_QUERIES) {
                rl_renderer_metrics_warn(RL_METRICS_QUERIES_FULL);
                rl_render_to_texture_pass_set_visibility_bits(pass, face, 0);
                continue;
            }
            const int32_t slot = manager->query_count++;
            rl_visibility_query& q = manager->queries[slot];
            q.pass = pass;
            q.face = face;
            rl_render_to_texture_pass_face_frustum(pass, face, &q.frustum);
            rl_render_to_texture_pass_face_position(pass, face, &q.position, &q.far_distance);
            q.mask = rl_render_to_texture_pass_get_face_mask(pass, face);
            q.extra_value = rl_render_to_texture_pass_get_query_value(pass);
            q.flags = RL_QUERY_FLAGS_BASE | (pass->query_flag ? RL_QUERY_FLAG_PASS : 0u) |
                      (pass->face_far_override[face] ? RL_QUERY_FLAG_FAR_OVERRIDE : 0u) |
                      (q.extra_value != 0 ? RL_QUERY_FLAG_EXTRA : 0u);
            q.bit = 1u << slot;
            manager->query_bits |= q.bit;
            rl_render_to_texture_pass_set_visibility_bits(pass, face, q.bit);
        }
    }
}

void rl_visibility_manager_run(rl_generic_visibility_manager* manager)
{
    rl_visibility_manager_take_queries(manager);
    manager->visible_count = 0;
    manager->second_visible_count = 0;
    rl_scene* const scene = manager->scene;
    if (scene == nullptr) {
        return;
    }
    const uint32_t bits = manager->primary_view_bit | manager->secondary_view_bit;
    if (rl_visibility_group* const g = scene->instance_group) {
        const uint32_t instance_bits = bits | manager->query_bits;
        for (int32_t i = 0; i < g->count; ++i) {
            rl_scene_entity* const e = g->members[i];
            const int32_t slot = visibility_slot_of_layer(e->render_layer);
            if (slot < 0) {
                continue;
            }
            g->visible_views[i] |= instance_bits;
            visibility_add(manager->lists[slot], e);
            ++manager->visible_count;
        }
    }
    if (rl_visibility_group* const g = scene->light_group) {
        for (int32_t i = 0; i < g->count; ++i) {
            g->visible_views[i] |= bits;
            visibility_add(manager->light_list != nullptr ? manager->light_list : manager->lists[2], g->members[i]);
            ++manager->second_visible_count;
        }
    }
}
