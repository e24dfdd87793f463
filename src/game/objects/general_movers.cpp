#include "game/objects/general_movers.h"

#include "game/level/kmz_world.h"
#include "lib/jolib/util/debug/debug_output.h"

general_mover* general_mover_from_handle(object_handle handle, bool allow_pending)
{
    return static_cast<general_mover*>(object_from_handle(handle, OBJECT_TYPE_GENERAL_MOVER, allow_pending));
}

void mover_left_world(general_mover* mover)
{
    if (mover == nullptr) {
        return;
    }
    mover->left_world = true;
    object_queue_deactivation(mover);
}

// Nothing to do yet: each call only reports on the "stand_in" debug channel
// that it ran, so that the order of the level sequences can be followed.

void general_movers_clear()
{
    debug_info(false, "stand_in", "general_movers_clear");
}

void general_movers_setup()
{
    debug_info(false, "stand_in", "general_movers_setup");
}
