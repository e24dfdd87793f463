// The HUD's pause switch. For now the HUD has no timed elements to stop: the
// switch is only stored. Main thread.
#pragma once

/// Pauses (true) or resumes the HUD.
void hud_pause_set(bool paused);
bool hud_is_paused();
