// The parking spot: a placed object that a parked vehicle stands in. For now
// it carries only what the physics reads: the handle of that vehicle.
#pragma once

#include "game/objects/base_object.h"
#include "game/objects/listed_object.h"
#include "game/objects/object_handle.h"

class parking_spot : public listed_object<base_object, OBJECT_TYPE_PARKING_SPOT> {
public:
    object_handle parked_vehicle = OBJECT_HANDLE_NONE;  // null: the spot is empty
};

// The parking spot with that handle under the typed rule, or null.
parking_spot* parking_spot_from_handle(object_handle handle, bool allow_pending);
