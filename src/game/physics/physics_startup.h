// The physics layer's start-up slots. For now the call exists and does
// nothing. Main thread.
#pragma once

// Sets up the physics layer's 12 record slots.
void physics_slots_init();
