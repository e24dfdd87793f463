// The code-driven screen effects stepped once a main-loop pass: the
// depth-of-field focus and the blends between screen-effect settings. For
// now no effect is requested, so the steps have nothing to move.
#pragma once

/// Moves the depth-of-field focus toward its target.
void dof_update();
/// Advances the running screen-effect blends.
void screen_effect_blend_update();
