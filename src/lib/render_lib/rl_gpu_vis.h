// The GPU visibility pass. For now the start-up's call, with an empty body.
#pragma once

void rl_gpu_vis_init();
