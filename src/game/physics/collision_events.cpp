#include "game/physics/collision_events.h"

#include "game/physics/physics_trace.h"

void custom_collision_listener::contact_point_callback(hkpContactPointEvent&)
{
    physics_trace("contact_point_callback");
}

void custom_collision_listener::collision_added_callback(const hkpCollisionEvent&)
{
    physics_trace("collision_added_callback");
}

void custom_collision_listener::collision_removed_callback(const hkpCollisionEvent&)
{
    physics_trace("collision_removed_callback");
}

void collision_events_process()
{
    physics_trace("collision_events_process");
}

const object_contact_list* object_get_contact_list(object_handle)
{
    static const object_contact_list empty{OBJECT_HANDLE_NONE, nullptr};
    return &empty;
}
