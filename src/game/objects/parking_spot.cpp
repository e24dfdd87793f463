#include "game/objects/parking_spot.h"

parking_spot* parking_spot_from_handle(object_handle handle, bool allow_pending)
{
    return static_cast<parking_spot*>(object_from_handle(handle, OBJECT_TYPE_PARKING_SPOT, allow_pending));
}
