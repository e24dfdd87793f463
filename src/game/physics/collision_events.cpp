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

bool object_contact_list_has(const object_contact_list* list, object_handle partner)
{
    if (list == nullptr || list->ring == nullptr) {
        return false;
    }
    const contact_partner* node = list->ring;
    do {
        if (node->partner == partner) {
            return true;
        }
        node = node->next;
    } while (node != nullptr && node != list->ring);
    return false;
}

const object_contact_list* object_get_contact_list(object_handle)
{
    static const object_contact_list empty{OBJECT_HANDLE_NONE, nullptr};
    return &empty;
}
