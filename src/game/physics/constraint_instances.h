// The physics constraints of the game (1,024 slots): joints between bodies
// that placed objects and movers make. For now only the removal is kept,
// and it records the slot it was given; the constraints come with the
// physics constraint work. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t CONSTRAINT_INSTANCE_SLOTS = 1024;

// Takes the constraint of the slot out of the physics world.
void constraint_instance_remove(int32_t slot);
// Removals so far and the last slot removed (tests).
uint32_t constraint_instance_remove_count();
int32_t constraint_instance_last_removed();
