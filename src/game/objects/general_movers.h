// General movers (the movable props) and the mover system as the object
// system calls it. For now movers keep no lists: nothing to clear or set
// up, and the class carries only what the physics reads.
#pragma once

#include <cstdint>

#include "game/objects/listed_object.h"
#include "game/objects/physical_object.h"

// general_mover::destroyed_flags.
constexpr uint8_t MOVER_DESTROYED_NO_COLLISION = 0x01;  // collides with nothing once its hit points are 0

class general_mover : public listed_object<physical_object, OBJECT_TYPE_GENERAL_MOVER> {
public:
    uint32_t mover_flags = 0;
    uint8_t destroyed_flags = 0;  // MOVER_DESTROYED_*
    int32_t hit_points = 0;       // 0 when destroyed
    // Set by mover_left_world.
    bool left_world = false;
};

// The mover with that handle under the typed rule, or null.
general_mover* general_mover_from_handle(object_handle handle, bool allow_pending);
// The mover's body left the physics world: marks it and hands it to the
// zone check (for now a recorded deactivation request).
void mover_left_world(general_mover* mover);

// Clears the mover state when the level's objects go.
void general_movers_clear();
// Sets the mover system up for the next level.
void general_movers_setup();
