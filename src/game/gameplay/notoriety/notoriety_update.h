// Notoriety and gameplay support's per-pass steps. For now nobody is wanted
// and nothing is supported: they do nothing. Main thread.
#pragma once

// Followers (for now nothing).
void followers_update();
// A gameplay support step (for now nothing).
void spray_update();
// Gameplay support timers (for now nothing).
void gameplay_support_update();
// Notoriety spawning (for now nothing).
void notoriety_spawn_update();
// A second gameplay support step (for now nothing).
void gameplay_support_update_2();
// Ground fires (for now nothing).
void ground_fires_update();
// Notoriety (for now nothing).
void notoriety_update();
