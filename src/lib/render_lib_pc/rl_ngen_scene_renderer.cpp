#include "lib/render_lib_pc/rl_ngen_scene_renderer.h"

#include <new>

#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_metrics.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_scene.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_trace.h"
#include "lib/render_lib_pc/rl_generic_base_render_pass.h"
#include "lib/render_lib_pc/rl_generic_batched_pass.h"
#include "lib/render_lib_pc/rl_generic_terrain_renderer.h"

namespace {

rl_live_counter g_renderers;

void run_main_view(rl_ngen_scene_renderer* r)
{
    if (r->camera_set == 0) {
        rl_trace_call("set_view_camera");
        r->set_view_camera(r->camera);
    }
    rl_trace_call("frame_timer");
    if (r->metrics != nullptr) {
        rl_metrics_timer_start(&r->metrics->pipeline_frame, rl_metrics_now());
    }
    rl_trace_call("begin_view");
    r->begin_view(false);
    rl_trace_call("new_passes");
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
    rl_trace_call("reset_scratch_list");
    r->reset_scratch_list();
    rl_trace_call("clear_lists");
    rl_scene_renderer_clear_lists(r);
    rl_trace_call("update_visibility");
    r->update_visibility();
    rl_trace_call("undergrowth_update");
    if (r->undergrowth != nullptr) {
        r->undergrowth->update(r->camera);
    }
    rl_trace_call("prepare_lights");
    r->prepare_lights();
    rl_trace_call("gather_render_lists");
    r->gather_render_lists(false);
    rl_trace_call("upload_scene_tints");
    rl_scene_renderer_upload_scene_tints(r);
    rl_trace_call("set_target_size_constant");
    r->set_target_size_constant();
    rl_trace_call("draw_batched_secondary prepass");
    r->begin_depth_only();
    r->draw_batched_secondary(true);
    r->end_depth_only();
    rl_trace_call("draw_batched_secondary");
    r->draw_batched_secondary(false);
    const bool drawing = r->batched_drawing != 0 || r->unbatched_drawing != 0;
    if (drawing) {
        rl_trace_call("draw_decals");
        rl_scene_renderer_draw_decals(r);
    }
    rl_trace_call("draw_extra");
    r->draw_extra();
    rl_trace_call("draw_batched_primary");
    r->draw_batched_primary();
    rl_trace_call("draw_shadowcaster_view");
    rl_scene_renderer_draw_shadowcaster_view(r, false);
    if (drawing) {
        rl_trace_call("draw_category_pass selected");
        rl_scene_renderer_draw_category_pass(r, true, 4, false);
        rl_trace_call("draw_category_pass");
        rl_scene_renderer_draw_category_pass(r, false, 2, false);
    }
    rl_trace_call("end_view");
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
    if (view != 0) {
        return 0;
    }
    run_main_view(this);
    // The pass lives until the end of the frame.
    if (current_pass != nullptr) {
        current_pass->release();
        current_pass = nullptr;
    }
    if (metrics != nullptr) {
        rl_metrics_timer_stop(&metrics->pipeline_frame, rl_metrics_now());
    }
    return 1;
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
