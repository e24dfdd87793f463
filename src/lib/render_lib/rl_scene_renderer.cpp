#include "lib/render_lib/rl_scene_renderer.h"

#include "lib/render_lib/rl_metrics.h"

void rl_scene_renderer_add_batch(rl_batch_lists* lists, rl_renderable_instance* instance,
                                 const rl_pass_context* context, const rl_batch_item& item, int32_t pass_argument)
{
    if (lists == nullptr || lists->count >= lists->capacity) {
        return;
    }
    lists->entries[lists->count++] = {instance, context, item, pass_argument};
}

rl_scene_renderer::rl_scene_renderer() : metrics(rl_metrics_create()) {}

rl_scene_renderer::~rl_scene_renderer()
{
    if (metrics != nullptr) {
        metrics->release();
    }
}

int32_t rl_scene_renderer::render_view(int32_t, int32_t, uint8_t)
{
    return 0;
}

int32_t rl_scene_renderer::view_id(int32_t, int32_t)
{
    return 0;
}

int32_t rl_scene_renderer::cubemap_slot(int32_t, int32_t, rl_cubemap*)
{
    return 0;
}

void rl_scene_renderer::draw_list_depth_only(rl_scene_entity**, int32_t) {}

void rl_scene_renderer::draw_lists(int32_t, bool, bool) {}

void rl_scene_renderer::draw_category_list(int32_t, bool, int32_t, uint32_t, bool) {}

void rl_scene_renderer::draw_scene_attachment(int32_t, int32_t) {}

void rl_scene_renderer::draw_list(rl_scene_entity**, int32_t, int32_t, bool) {}

void rl_scene_renderer::collect_flagged(rl_scene_entity**, int32_t) {}
