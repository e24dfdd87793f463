// The reflected-light renderer: lights bounced off surfaces, gathered per
// view. For now its per-view clear and its draw record their calls; the
// lighting comes with the lighting issue.
#pragma once

void rl_reflected_light_renderer_clear();
void rl_reflected_light_renderer_draw();
