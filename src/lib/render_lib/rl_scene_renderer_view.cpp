// The scene renderer's view steps: the camera, the begin and end of a view,
// the visibility update and the gathering of the render lists (on jobs for
// the self-gathering entities).
#include <cstring>

#include "lib/jolib/util/math/bbox.h"
#include "lib/jolib/util/scheduler/scheduler.h"
#include "lib/render_lib/rl_batched_pass.h"
#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_decal.h"
#include "lib/render_lib/rl_generic_floating_decal_renderer.h"
#include "lib/render_lib/rl_generic_raycast_renderer.h"
#include "lib/render_lib/rl_generic_reflected_light_renderer.h"
#include "lib/render_lib/rl_generic_terrain_renderer.h"
#include "lib/render_lib/rl_generic_visibility_manager.h"
#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_metrics.h"
#include "lib/render_lib/rl_particle_renderer.h"
#include "lib/render_lib/rl_prepare_lights.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_render_task_context.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_renderer_metrics.h"
#include "lib/render_lib/rl_scene.h"
#include "lib/render_lib/rl_scene_renderer.h"
#include "lib/render_lib/rl_shadow_system.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_visibility_group.h"

namespace {

constexpr float k_environment_scalar = 128.0f / 255.0f;
// The sixteen states every view starts from, all 0: blending off with add
// operations (all three targets, separate alpha and independent blending
// off), the alpha test off with reference 0, the depth function less with
// no depth or slope bias, stencil and two-sided stencil off, and the scissor
// test off.
constexpr uint32_t k_view_states[16] = {RL_RS_BLEND_ENABLE,
                                        RL_RS_BLEND_OP,
                                        RL_RS_ALPHA_REFERENCE,
                                        RL_RS_ALPHA_TEST_ENABLE,
                                        RL_RS_DEPTH_FUNCTION,
                                        10,  // depth bias
                                        11,  // slope-scaled depth bias
                                        RL_RS_STENCIL_ENABLE,
                                        21,  // two-sided stencil
                                        RL_RS_SCISSOR_ENABLE,
                                        RL_RS_SEPARATE_ALPHA,
                                        RL_RS_INDEPENDENT_BLEND,
                                        RL_RS_RT1_BLEND_ENABLE,
                                        39,  // render target 1's blend operation
                                        RL_RS_RT2_BLEND_ENABLE,
                                        46};  // render target 2's blend operation
constexpr int32_t k_cheap_cost = 150;         // entities at or above it get a job alone
constexpr int32_t k_job_cost = 300;           // a run of cheap entities becomes a job here

void gather_job_body(const rl_gather_job& job)
{
    rl_scratch_record records[RL_SCRATCH_LIST_CAPACITY];
    rl_pass_context context = {job.renderer, job.pass, job.renderer->batched, 0, job.renderer->camera, {}, {}, {}, {}};
    for (int32_t i = 0; i < job.count; ++i) {
        rl_renderable_instance* const entity = job.entities[i];
        rl_scratch_list parts = {records, RL_SCRATCH_LIST_CAPACITY, 0};
        entity->self_gather(&context, &parts);
        const int32_t n = parts.count < parts.capacity ? parts.count : parts.capacity;
        for (int32_t p = 0; p < n; ++p) {
            rl_scene_renderer_add_entry_gathered(job.renderer, entity, job.pass, records[p].distance, 1,
                                                 records[p].part, records[p].fade, -1, -1);
        }
    }
}

// On a worker: the job sets up a render context of its own for the run and
// keeps its entries in a task context, appended to the main list in bulk.
// The context lives on the worker's stack (a thread-local one would grow
// every thread's static TLS, also of threads with small stacks).
void run_gather_job(void* first, void*)
{
    const rl_gather_job& job = *static_cast<const rl_gather_job*>(first);
    rl_render_task_context context;
    rl_initialize_thread();
    rl_render_task_context_begin(&context, job.renderer);
    gather_job_body(job);
    rl_render_task_context_end(&context);
    rl_shutdown_thread();
}

uint32_t views_of(const rl_scene_entity* e)
{
    return e->group != nullptr && e->group_slot != -1 && e->group->visible_views != nullptr
               ? e->group->visible_views[e->group_slot]
               : 0;
}

}  // namespace

void rl_scene_renderer::set_view_camera(rl_camera* view_camera)
{
    camera_set = 1;
    camera = view_camera;
    if (rl_generic_visibility_manager* const m = scene != nullptr ? scene->visibility_manager : nullptr) {
        rl_visibility_manager_set_camera(m, view_camera, scene);
    } else if (view_camera != nullptr) {
        rl_camera_update_current(view_camera);
    }
    rl_particle_renderer_view_setup();
}

void rl_scene_renderer::begin_view(bool secondary)
{
    if (!secondary) {
        if (rl_renderer* const device = rl_renderer::instance(); device != nullptr && device->metrics != nullptr) {
            rl_renderer_metrics_begin_view(device->metrics);
        }
        if (metrics != nullptr) {
            metrics->render_time_total = 0;
            rl_metrics_timer_start(&metrics->view, rl_metrics_now());
        }
    }
    reuse_visibility = rl_renderer_tiled_projection() ? 1 : 0;
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager != nullptr && manager->camera != nullptr) {
        camera = manager->camera;
    }
    if (manager != nullptr && scene != nullptr) {
        manager->render_origin = scene->render_origin;
        const rl_scene_environment& env = scene->environment;
        const float block[3] = {0.0f, 1.0f, 0.01f};
        const uint32_t zeros[5] = {};
        manager->set_value_f(block, zeros);
        const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        manager->set_value_g(ones);
        manager->set_value_c(env.color_a);
        manager->set_value_d(env.color_b);
        manager->set_value_i(k_environment_scalar);
        float value[4];
        std::memcpy(value, env.value, sizeof(value));
        manager->set_value_h(value);
    }
    if (!secondary) {
        rl_shadow_system_frame_step();
        rl_material_library_frame_step();
        rl_decal_system_frame_step();
    }
    view_override.enable = 0;
    view_override.kind = 0;
    if (manager != nullptr) {
        manager->environment_changed = 1;
        rl_state_list block;
        for (const uint32_t state : k_view_states) {
            rl_state_list_add(&block, state, 0);
        }
        rl_state_manager_apply_state_data(manager, block);
    }
}

void rl_scene_renderer::end_view()
{
    if (batched != nullptr) {
        batched->release();
        batched = nullptr;
    }
    camera_set = 0;
    if (metrics != nullptr) {
        rl_metrics_timer_stop(&metrics->view, rl_metrics_now());
    }
}

void rl_scene_renderer::update_visibility()
{
    if (metrics != nullptr) {
        rl_metrics_timer_start(&metrics->visibility, rl_metrics_now());
        metrics->decal_time_total = 0;
    }
    rl_generic_visibility_manager* const m = scene != nullptr ? scene->visibility_manager : nullptr;
    rl_state_manager* const manager = rl_get_state_manager();
    if (m != nullptr) {
        m->scene = scene;
    }
    if (m != nullptr && manager != nullptr) {
        const rl_rect viewport = rl_state_manager_get_viewport_rect(manager);
        m->viewport[0] = viewport.x0;
        m->viewport[1] = viewport.y0;
        m->viewport[2] = viewport.x1;
        m->viewport[3] = viewport.y1;
        m->render_origin = manager->render_origin;
        m->matrices[0] = manager->view;
        m->matrices[1] = manager->projection;
        m->matrices[2] = manager->view_projection;
    }
    rl_floating_decal_renderer_clear();
    rl_reflected_light_renderer_clear();
    if (reuse_visibility != 0) {
        rl_pass_context context = {this, current_pass, batched, m != nullptr ? m->gather_mask : 0x1u, camera, {},
                                   {},   {},           {}};
        for (int32_t i = 0; i < instances.count; ++i) {
            instances.items[i]->gather(&context);
        }
        for (rl_category_list* list : {&decals, &ui_scene}) {
            for (int32_t i = 0; i < list->count; ++i) {
                list->items[i]->update(&context);
            }
        }
        for (int32_t l = 0; terrain != nullptr && l < RL_TERRAIN_LISTS; ++l) {
            for (int32_t i = 0; i < terrain->lists[l].count; ++i) {
                terrain->lists[l].items[i]->update(&context);
            }
        }
    } else if (m != nullptr) {
        if (terrain != nullptr) {
            terrain->view_update();
        }
        if (undergrowth != nullptr) {
            undergrowth->view_step();
        }
        for (rl_category_list* list :
             {&instances, &lights, &decals, &flagged_decals, &plain_decals, &category5, &ui_scene}) {
            list->count = 0;
        }
        if (raycast != nullptr) {
            raycast->clear();
        }
        rl_category_list* const terrain_lists = terrain != nullptr ? terrain->lists : nullptr;
        // Slot 6 is the terrain's third list when it has one; else it would
        // share the instance list, which the pass fills once (slot 1).
        rl_category_list* const slots[RL_VISIBILITY_LIST_SLOTS] = {
            terrain_lists != nullptr ? &terrain_lists[0] : nullptr,
            &instances,
            &lights,
            terrain_lists != nullptr ? &terrain_lists[1] : nullptr,
            &decals,
            &category5,
            terrain != nullptr && terrain->has_third_list() ? &terrain_lists[2] : nullptr,
            &ui_scene,
            raycast != nullptr ? &raycast->list : nullptr};
        for (int32_t i = 0; i < RL_VISIBILITY_LIST_SLOTS; ++i) {
            m->lists[i] = slots[i];
        }
        m->light_list = &lights;
        rl_visibility_manager_run(m);
        // The decals split by flag 0x2000 into the two drawing lists.
        for (int32_t i = 0; i < decals.count; ++i) {
            rl_category_list* const to =
                (decals.items[i]->flags & RL_ENTITY_SINGLE_ENTRY) != 0 ? &flagged_decals : &plain_decals;
            if (to->count < to->capacity) {
                to->items[to->count++] = decals.items[i];
            }
        }
    }
    if (metrics != nullptr && m != nullptr) {
        metrics->visible_count = m->visible_count;
        metrics->second_visible_count = m->second_visible_count;
    }
    if (metrics != nullptr) {
        rl_metrics_timer_stop(&metrics->visibility, rl_metrics_now());
    }
}

void rl_scene_renderer::gather_render_lists(bool secondary)
{
    const uint32_t started = rl_metrics_now();
    if (!secondary && terrain != nullptr) {
        terrain->view_step(scene);
    }
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager != nullptr && scene != nullptr) {
        manager->render_origin = scene->render_origin;
    }
    rl_generic_visibility_manager* const m = scene != nullptr ? scene->visibility_manager : nullptr;
    const uint32_t mask = m != nullptr ? m->gather_mask : 0x1u;
    const vector3 eye = camera != nullptr ? camera->transform.pos : vector3{0.0f, 0.0f, 0.0f};
    scheduler_job_list* list = nullptr;
    int32_t jobs = 0;
    int32_t run_start = 0;
    int32_t run_cost = 0;
    int32_t gathered = 0;
    int32_t costly = 0;
    // Queues entities [from, to) of the array as one job, or runs it here
    // when no job can be had.
    auto queue = [&](int32_t from, int32_t to) {
        if (to <= from) {
            return;
        }
        rl_gather_job* const job = jobs < RL_GATHER_JOBS ? &gather_jobs[jobs] : nullptr;
        const rl_gather_job inline_job = {this, &gather_array[from], to - from, current_pass};
        if (job != nullptr) {
            *job = inline_job;
            if (list == nullptr && scheduler_is_started()) {
                list = scheduler_get_list(SCHEDULER_ROLE_GROUP_0);
            }
            if (list != nullptr && scheduler_queue_job(run_gather_job, job, nullptr, list)) {
                ++jobs;
                return;
            }
        }
        gather_job_body(inline_job);
    };
    if (reuse_visibility == 0) {
        for (int32_t i = 0; i < instances.count; ++i) {
            auto* const entity = static_cast<rl_renderable_instance*>(instances.items[i]);
            const uint32_t flags = entity->flags;
            if (entity->list_kind != 0 || (flags & RL_ENTITY_SINGLE_ENTRY) != 0) {
                if ((views_of(entity) & mask) == 0) {
                    continue;
                }
                if ((flags & RL_ENTITY_FIXED_DISTANCE) == 0) {
                    if ((flags & RL_ENTITY_BOUNDS_STALE) != 0) {
                        rl_scene_entity_update_world_bounds(entity);
                    }
                    entity->distance = bbox_distance_squared(entity->world_center - entity->world_half_extents,
                                                             entity->world_center + entity->world_half_extents, eye);
                }
                const uint32_t kind = entity->list_kind != 0 ? entity->list_kind : 1;
                rl_scene_renderer_add_entry(this, entity, current_pass, entity->distance, kind, -1, 0, -1, -1);
            } else if ((flags & RL_ENTITY_GATHERS_PARTS) == 0) {
                scratch.count = 0;
                entity->list_parts(&scratch, mask);
                const int32_t n = scratch.count < scratch.capacity ? scratch.count : scratch.capacity;
                for (int32_t p = 0; p < n; ++p) {
                    const rl_scratch_record& s = scratch.items[p];
                    rl_scene_renderer_add_entry(this, entity, current_pass, s.distance, 1, s.part, s.fade, -1, -1);
                }
                scratch.count = 0;
                if (batched != nullptr) {
                    rl_batched_pass_add_renderable(batched, entity);
                }
            } else if (entity->gather_cost >= k_cheap_cost) {
                // Costly entities fill the array from its end, a job each.
                ++costly;
                gather_array[RL_GATHER_ENTITIES - costly] = entity;
                queue(RL_GATHER_ENTITIES - costly, RL_GATHER_ENTITIES - costly + 1);
            } else {
                gather_array[gathered++] = entity;
                run_cost += entity->gather_cost;
                if (run_cost >= k_job_cost) {
                    queue(run_start, gathered);
                    run_start = gathered;
                    run_cost = 0;
                }
            }
        }
        queue(run_start, gathered);
    }
    if (list != nullptr) {
        scheduler_wait_list(&list);
    }
    gather_jobs_queued = jobs;
    if (!secondary && batched != nullptr) {
        batched->publish();
    }
    if (metrics != nullptr) {
        metrics->render_time_total += rl_metrics_now() - started;
    }
}

void rl_scene_renderer::prepare_lights()
{
    rl_prepare_lights(this);
}

void rl_scene_renderer_upload_scene_tints(rl_scene_renderer* renderer)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr || renderer->scene == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        const float* const t = renderer->scene->environment.tints[i];
        rl_state_manager_set_constant4(manager, 33 + i, t[0], t[1], t[2], t[3]);
    }
}

void rl_scene_renderer::set_target_size_constant()
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr) {
        return;
    }
    manager->set_scale_b(1.0f);
    const rl_rect viewport = rl_state_manager_get_viewport_rect(manager);
    rl_renderer_set_pair_constant(float(viewport.x1 - viewport.x0), float(viewport.y1 - viewport.y0));
}

void rl_scene_renderer::reset_intensity()
{
    if (rl_state_manager* const manager = rl_get_state_manager()) {
        manager->set_scale_a(1.0f);
        manager->set_scale_b(1.0f);
    }
}

void rl_scene_renderer::begin_depth_only()
{
    if (rl_state_manager* const manager = rl_get_state_manager()) {
        manager->depth_only = 1;
    }
}

void rl_scene_renderer::end_depth_only()
{
    if (rl_state_manager* const manager = rl_get_state_manager()) {
        manager->depth_only = 0;
    }
}
