#include "lib/render_lib/rl_scene_renderer.h"

void rl_scene_renderer_add_batch(rl_batch_lists* lists, rl_renderable_instance* instance,
                                 const rl_pass_context* context, const rl_batch_item& item, int32_t pass_argument)
{
    if (lists == nullptr || lists->count >= lists->capacity) {
        return;
    }
    lists->entries[lists->count++] = {instance, context, item, pass_argument};
}
