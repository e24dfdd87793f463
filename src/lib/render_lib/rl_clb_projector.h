// The projected-light ("clb_projector") material and its named constants.
// For now the start-up's call, with an empty body.
#pragma once

void rl_clb_projector_load_shaders();
