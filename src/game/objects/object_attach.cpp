#include "game/objects/object_attach.h"

#include "game/objects/physical_object.h"

void object_attach_release(physical_object* child)
{
    if (child != nullptr) {
        child->attachment = nullptr;
    }
}
