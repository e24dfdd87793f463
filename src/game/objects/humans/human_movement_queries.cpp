#include "game/objects/humans/human_movement_queries.h"

#include "game/objects/humans/human.h"

bool human_is_in_vehicle(const human*)
{
    return false;
}

bool human_is_grabbing(const human* h, int)
{
    if (h == nullptr) {
        return false;
    }
    const human* const partner = human_from_handle(h->grab_partner, false);
    return partner != nullptr && partner->grab_partner == h->handle;
}
