#include "lib/render_lib/rl_render_task_context.h"

namespace {

thread_local rl_render_task_context* t_task_context = nullptr;

}  // namespace

void rl_render_task_context_begin(rl_render_task_context* context, rl_scene_renderer* renderer)
{
    if (context != nullptr) {
        context->renderer = renderer;
        context->count = 0;
    }
    t_task_context = context;
}

void rl_render_task_context_end(rl_render_task_context* context)
{
    if (context != nullptr) {
        rl_render_task_context_flush(context);
    }
    if (t_task_context == context) {
        t_task_context = nullptr;
    }
}

rl_render_task_context* rl_render_task_context_get()
{
    return t_task_context;
}

rl_render_entry* rl_render_task_context_take(rl_render_task_context* context)
{
    if (context->count == RL_TASK_CONTEXT_ENTRIES) {
        rl_render_task_context_flush(context);
    }
    return &context->entries[context->count++];
}

void rl_render_task_context_flush(rl_render_task_context* context)
{
    const int32_t n = context->count;
    context->count = 0;
    if (context->renderer == nullptr || n == 0) {
        return;
    }
    // Stable partition by list, then one append per list.
    rl_render_entry by_list[RL_TASK_CONTEXT_ENTRIES];
    int32_t counts[3] = {};
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t k = context->entries[i].kind;
        ++counts[k <= 2 ? 0 : (k == 3 ? 1 : 2)];
    }
    int32_t at[3] = {0, counts[0], counts[0] + counts[1]};
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t k = context->entries[i].kind;
        by_list[at[k <= 2 ? 0 : (k == 3 ? 1 : 2)]++] = context->entries[i];
    }
    rl_scene_renderer_append_main(context->renderer, by_list, counts[0]);
    rl_scene_renderer_append_kind3(context->renderer, by_list + counts[0], counts[1]);
    rl_scene_renderer_append_kind4(context->renderer, by_list + counts[0] + counts[1], counts[2]);
}
