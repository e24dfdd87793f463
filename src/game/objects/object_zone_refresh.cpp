#include "game/objects/object_zone_refresh.h"

#include "game/objects/base_object.h"

void objects_zone_refresh() {}

void object_activation_recheck(base_object* object)
{
    if (object != nullptr) {
        object_check_zone_unload(object);
    }
}
