// The wave-survival mode's per-pass step. For now nothing. Main thread.
#pragma once

// Waves and their spawns (for now nothing).
void horde_mode_update();
