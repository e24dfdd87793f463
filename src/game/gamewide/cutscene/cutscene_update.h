// Cutscene playback's per-pass and frame steps. For now no cutscene plays and
// both do nothing. Main thread.
#pragma once

// Per pass, first of the gameplay driver: the cutscene step (for now nothing).
void cutscene_update();
// Frame side, after the hand-over (for now nothing).
void cutscene_frame();
