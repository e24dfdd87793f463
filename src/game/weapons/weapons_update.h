// The weapons' per-pass step. For now nothing. Main thread.
#pragma once

// Weapons (for now nothing).
void weapons_update();
