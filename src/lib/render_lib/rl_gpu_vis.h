// The GPU visibility pass. For now the start-up's call with an empty body,
// and no read-back is ever pending.
#pragma once

void rl_gpu_vis_init();
/// Whether a visibility result waits to be read back (render thread).
bool rl_gpu_vis_readback_pending();
/// Reads the pending result back into the visibility records.
void rl_gpu_vis_readback();
