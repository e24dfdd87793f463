#include "lib/render_lib_pc/rl_ngen_scene_renderer.h"

#include <cmath>
#include <new>

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/render_lib/rl_cubemap.h"
#include "lib/render_lib/rl_generic_terrain_renderer.h"
#include "lib/render_lib/rl_light.h"
#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_metrics.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_scene.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib_pc/rl_generic_base_render_pass.h"
#include "lib/render_lib_pc/rl_generic_batched_pass.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"

namespace {

rl_live_counter g_renderers;

// A view in the pipeline's order; a secondary view leaves out the frame
// timer, the shadow-caster debug view and the UI scene's passes.
void run_view(rl_ngen_scene_renderer* r, bool secondary)
{
    if (r->camera_set == 0) {
        call_trace_append("set_view_camera");
        r->set_view_camera(r->camera);
    }
    if (!secondary) {
        call_trace_append("frame_timer");
        if (r->metrics != nullptr) {
            rl_metrics_timer_start(&r->metrics->pipeline_frame, rl_metrics_now());
        }
    }
    call_trace_append("begin_view");
    r->begin_view(secondary);
    call_trace_append("new_passes");
    r->batched = rl_generic_batched_pass_create();
    if (r->current_pass != nullptr) {
        r->current_pass->release();
    }
    rl_generic_base_render_pass* const pass = rl_generic_base_render_pass_create();
    if (pass != nullptr) {
        rl_base_render_pass_setup(pass, r->camera, r->scene != nullptr ? &r->scene->environment : nullptr, r->terrain,
                                  r->undergrowth);
    }
    r->current_pass = pass;
    call_trace_append("reset_scratch_list");
    r->reset_scratch_list();
    call_trace_append("clear_lists");
    rl_scene_renderer_clear_lists(r);
    call_trace_append("update_visibility");
    r->update_visibility();
    call_trace_append("undergrowth_update");
    if (r->undergrowth != nullptr) {
        r->undergrowth->update(r->camera);
    }
    call_trace_append("prepare_lights");
    r->prepare_lights();
    r->collect_forward_lights();
    call_trace_append("gather_render_lists");
    r->gather_render_lists(secondary);
    call_trace_append("upload_scene_tints");
    rl_scene_renderer_upload_scene_tints(r);
    call_trace_append("set_target_size_constant");
    r->set_target_size_constant();
    call_trace_append("draw_batched_secondary prepass");
    r->begin_depth_only();
    r->draw_batched_secondary(true);
    r->end_depth_only();
    call_trace_append("draw_batched_secondary");
    r->draw_batched_secondary(false);
    const bool drawing = r->batched_drawing != 0 || r->unbatched_drawing != 0;
    if (drawing) {
        call_trace_append("draw_decals");
        rl_scene_renderer_draw_decals(r);
    }
    call_trace_append("draw_extra");
    r->draw_extra();
    call_trace_append("draw_batched_primary");
    r->draw_batched_primary();
    if (secondary) {
        call_trace_append("end_view");
        r->end_view();
        return;
    }
    call_trace_append("draw_shadowcaster_view");
    rl_scene_renderer_draw_shadowcaster_view(r, false);
    if (drawing) {
        call_trace_append("draw_category_pass selected");
        rl_scene_renderer_draw_category_pass(r, true, 4, false);
        call_trace_append("draw_category_pass");
        rl_scene_renderer_draw_category_pass(r, false, 2, false);
    }
    call_trace_append("end_view");
    r->end_view();
}

}  // namespace

void rl_ngen_scene_renderer::release()
{
    if (current_pass != nullptr) {
        current_pass->release();
        current_pass = nullptr;
    }
    rl_counted_release(g_renderers, this);
}

int32_t rl_ngen_scene_renderer::render_frame()
{
    return render_view(0, 0, 0);
}

int32_t rl_ngen_scene_renderer::render_view(int32_t view, int32_t, uint8_t)
{
    current_view = view;
    run_view(this, view != 0);
    // The pass lives until the end of the frame (of the view for others).
    if (current_pass != nullptr) {
        current_pass->release();
        current_pass = nullptr;
    }
    if (view == 0 && metrics != nullptr) {
        rl_metrics_timer_stop(&metrics->pipeline_frame, rl_metrics_now());
    }
    return 1;
}

void rl_ngen_scene_renderer::reset_light_counter()
{
    point_light_count = 0;
    spot_light_count = 0;
    selected_points = 0;
    selected_spots = 0;
}

void rl_ngen_scene_renderer::collect_forward_lights()
{
    reset_light_counter();
    const vector3 origin = scene != nullptr ? scene->render_origin : vector3{0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < lights.count; ++i) {
        const auto* const light = static_cast<const rl_light*>(lights.items[i]);
        const bool point = light->type == RL_LIGHT_SPHERE || light->type == RL_LIGHT_POINT;
        const bool spot = light->type == RL_LIGHT_CONE;
        if ((!point || point_light_count == RL_FORWARD_LIGHTS) && (!spot || spot_light_count == RL_FORWARD_LIGHTS)) {
            continue;
        }
        rl_forward_light l = {};
        // Position relative to the render origin in the first column, the
        // colour in the last row.
        const vector3 p = light->transform.pos - origin;
        l.m[0][0] = p.x;
        l.m[1][0] = p.y;
        l.m[2][0] = p.z;
        l.m[3][0] = light->color.x;
        l.m[3][1] = light->color.y;
        l.m[3][2] = light->color.z;
        if (point) {
            l.m[1][1] = light->outer_radius;
            point_lights[point_light_count++] = l;
        } else {
            // The cone's axis, its range and the cosine of its half angle.
            const vector3& d = light->transform.orient.fvec;
            l.m[0][1] = d.x;
            l.m[1][1] = d.y;
            l.m[2][1] = d.z;
            l.m[1][3] = std::cos(light->cone_angle);
            l.m[3][3] = light->outer_radius;
            spot_lights[spot_light_count++] = l;
        }
    }
}

int32_t rl_ngen_scene_renderer::cubemap_slot(int32_t, int32_t count, rl_cubemap* cubemap)
{
    if (cubemap == nullptr) {
        return -1;
    }
    const int32_t slots = count > 0 && count < RL_NGEN_CUBEMAP_SLOTS ? count : RL_NGEN_CUBEMAP_SLOTS;
    int32_t at = -1;
    int32_t oldest = 0;
    for (int32_t i = 0; i < slots && at == -1; ++i) {
        if (bound_cubemaps[i] == cubemap) {
            at = i;
        } else if (cubemap_last_use[i] < cubemap_last_use[oldest]) {
            oldest = i;
        }
    }
    if (at == -1) {
        at = oldest;
        bound_cubemaps[at] = cubemap;
    }
    cubemap_last_use[at] = ++cubemap_uses;
    // Bound again on a hit too: a material may have used the slot meanwhile
    // (the state cache skips an unchanged view).
    const int32_t slot = RL_NGEN_FIRST_CUBEMAP_SLOT + at;
    rl_set_ps_texture_view(slot, rl_texture_id_to_view(cubemap->texture));
    return slot;
}

int32_t rl_ngen_scene_renderer::view_id(int32_t, int32_t)
{
    return current_view;
}

rl_ngen_scene_renderer* rl_ngen_scene_renderer_create()
{
    return rl_counted_create<rl_ngen_scene_renderer>(g_renderers, 16);
}

void rl_ngen_scene_renderer_destroy(rl_scene_renderer* renderer)
{
    if (renderer != nullptr) {
        renderer->release();
    }
}

int32_t rl_ngen_scene_renderer_live_count()
{
    return g_renderers.live.load();
}
