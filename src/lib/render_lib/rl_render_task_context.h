// Render-task contexts: a worker that gathers for a render task keeps the
// entries it makes in a context of its own and hands them to the scene
// renderer's lists in one bulk append per kind list, instead of taking every
// slot from the shared counts. A context belongs to the thread that set it.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_scene_renderer.h"

constexpr int32_t RL_TASK_CONTEXT_ENTRIES = 256;

struct rl_render_task_context {
    rl_scene_renderer* renderer = nullptr;  // whose lists the entries go to
    int32_t count = 0;
    rl_render_entry entries[RL_TASK_CONTEXT_ENTRIES];
};

/// Makes `context` the calling thread's (null: none), emptied and tied to
/// `renderer`.
void rl_render_task_context_begin(rl_render_task_context* context, rl_scene_renderer* renderer);
/// Hands the context's entries over and makes the thread context-less.
void rl_render_task_context_end(rl_render_task_context* context);
/// The calling thread's context, or null.
rl_render_task_context* rl_render_task_context_get();
/// A slot for one more entry; a full context first hands its entries over.
rl_render_entry* rl_render_task_context_take(rl_render_task_context* context);
/// Appends the entries to the renderer's main, kind-3 and kind-4 lists (one
/// bulk append each, in the order made) and empties the context.
void rl_render_task_context_flush(rl_render_task_context* context);
