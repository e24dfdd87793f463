// Output-merger bindings by render-target id (the render-texture manager's
// targets, per-window ones from the thread's window context).
#pragma once

#include <cstdint>

#include "lib/render_lib_pc/rl_generic_state_manager.h"

/// Fills `binding` with the render-target views of up to four colour ids and
/// the depth-stencil view of `depth` (-1, or a target without a texture:
/// nothing bound there).
void rl_target_binding_from_ids(rl_target_binding* binding, const int32_t colors[4], int32_t depth);
/// The same for one colour target, bound on the calling thread's state
/// manager (the viewport is the caller's).
void rl_bind_target_ids(int32_t color, int32_t depth);
