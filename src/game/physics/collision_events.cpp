#include "game/physics/collision_events.h"

#include "game/physics/physics_trace.h"

collision_pair_entry collision_handlers[COLLISION_PAIR_SLOTS];
object_collision_entry object_collision_handlers[COLLISION_TYPE_COUNT];
contact_point_entry contact_point_handlers[COLLISION_TYPE_COUNT];
contact_mass_entry contact_mass_handlers[COLLISION_PAIR_SLOTS];
contact_pair_entry contact_pair_handlers[COLLISION_PAIR_SLOTS];

namespace {

constexpr uint32_t TYPE_WEAPON = 31;
constexpr uint32_t TYPE_ITEM = 30;
constexpr uint32_t TYPE_PLAYER = 33;
constexpr uint32_t TYPE_NPC = 34;
constexpr uint32_t TYPE_HUMAN = 32;
constexpr uint32_t TYPE_LAST = 62;

}  // namespace

uint32_t collision_type_class(uint32_t type_id)
{
    switch (type_id) {
        case TYPE_WEAPON:
            return TYPE_ITEM;
        case TYPE_PLAYER:
        case TYPE_NPC:
            return TYPE_HUMAN;
        default:
            // 62 and every id without a type of its own fall to class 0.
            return type_id < TYPE_LAST ? type_id : 0;
    }
}

uint32_t collision_pair_index(uint32_t type_a, uint32_t type_b)
{
    const uint32_t a = collision_type_class(type_a);
    const uint32_t b = collision_type_class(type_b);
    const uint32_t high = a > b ? a : b;
    const uint32_t low = a > b ? b : a;
    return high * (high + 1) / 2 + low;
}

bool collision_pair_is_tracked(uint32_t type_a, uint32_t type_b)
{
    const contact_pair_entry& entry = contact_pair_handlers[collision_pair_index(type_a, type_b)];
    return entry.begin != nullptr || entry.end != nullptr;
}

os_critical_section& collision_listener_lock()
{
    static os_critical_section lock;
    return lock;
}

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
