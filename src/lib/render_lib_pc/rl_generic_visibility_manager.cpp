#include "lib/render_lib_pc/rl_generic_visibility_manager.h"

#include <new>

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
    ++manager->pass_count;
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

void rl_visibility_manager_run(rl_generic_visibility_manager* manager)
{
    manager->visible_count = 0;
    manager->second_visible_count = 0;
    rl_scene* const scene = manager->scene;
    if (scene == nullptr) {
        return;
    }
    const uint32_t bits = manager->primary_view_bit | manager->secondary_view_bit;
    if (rl_visibility_group* const g = scene->instance_group) {
        for (int32_t i = 0; i < g->count; ++i) {
            rl_scene_entity* const e = g->members[i];
            const int32_t slot = visibility_slot_of_layer(e->render_layer);
            if (slot < 0) {
                continue;
            }
            g->visible_views[i] |= bits;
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
