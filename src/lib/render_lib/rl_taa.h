// Temporal anti-aliasing's wish for a jittered projection. For now a
// settable answer, false by default; the frame pipeline answers it later.
#pragma once

bool rl_taa_jitter_enabled();
void rl_taa_set_jitter_enabled(bool enabled);
