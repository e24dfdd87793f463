#include "game/physics/collision_events.h"

#include <cmath>

#include "game/objects/object_handle.h"
#include "game/objects/physical_object.h"
#include "game/physics/havok_body.h"
#include "game/physics/havok_body_properties.h"
#include "game/physics/havok_game_filter.h"
#include "game/physics/havok_world.h"
#include "game/physics/physics_trace.h"
#include "game/vehicle/vehicle.h"
#include "lib/jolib/util/hash/hash_table.h"
#include "lib/jolib/util/hash/vhashtable.h"

collision_pair_entry collision_handlers[COLLISION_PAIR_SLOTS];
object_collision_entry object_collision_handlers[COLLISION_TYPE_COUNT];
contact_point_entry contact_point_handlers[COLLISION_TYPE_COUNT];
contact_mass_entry contact_mass_handlers[COLLISION_PAIR_SLOTS];
contact_pair_entry contact_pair_handlers[COLLISION_PAIR_SLOTS];

namespace {

constexpr uint32_t TYPE_LAST = 62;
constexpr uint32_t EVENT_RECORDS = 300;
constexpr uint32_t EVENT_INDEX_SLOTS = 1200;
constexpr uint32_t PENDING_EVENTS = 1000;
constexpr uint32_t PENDING_INDEX_SLOTS = 4000;
constexpr uint32_t CONTACT_LISTS = 4096;
constexpr uint32_t PARTNER_NODES = 5000;
constexpr uint16_t NO_RECORD = 0xFFFF;

// Spreads a 64-bit value over the low 32 bits.
uint32_t mix(uint64_t v)
{
    v ^= v >> 33;
    v *= 0xFF51AFD7ED558CCDull;
    v ^= v >> 33;
    return static_cast<uint32_t>(v);
}

// ---- collision events ----

collision_event g_events[EVENT_RECORDS];
uint32_t g_event_count = 0;

struct collision_event_key {
    const physical_object* a;
    const physical_object* b;
};

// The index stores record numbers; a key matches its record in either order
// and hashes the same both ways.
struct collision_event_key_functor {
    static bool equal(uint16_t stored, const collision_event_key& key)
    {
        const collision_event& e = g_events[stored];
        return (e.object_a == key.a && e.object_b == key.b) || (e.object_a == key.b && e.object_b == key.a);
    }
    static uint32_t hash(const collision_event_key& key)
    {
        return mix(reinterpret_cast<uintptr_t>(key.a)) + mix(reinterpret_cast<uintptr_t>(key.b));
    }
};
vhashtable_inplace<collision_event_key, uint16_t, EVENT_INDEX_SLOTS, collision_event_key_functor> g_event_index;

// ---- pending contact events ----

contact_event g_pending[PENDING_EVENTS];
uint32_t g_pending_count = 0;

struct contact_event_key_functor {
    static bool equal(uint16_t stored, const contact_event& key)
    {
        const contact_event& e = g_pending[stored];
        return e.a == key.a && e.b == key.b && e.part == key.part;
    }
    static uint32_t hash(const contact_event& key)
    {
        return mix(key.a * 31u + mix(key.b) + static_cast<uint32_t>(key.part));
    }
};
vhashtable_inplace<contact_event, uint16_t, PENDING_INDEX_SLOTS, contact_event_key_functor> g_pending_index;

// ---- contact lists ----

uint64_hash_table<object_contact_list, CONTACT_LISTS> g_lists;
contact_partner g_nodes[PARTNER_NODES];
contact_partner* g_free = nullptr;  // the ring of free nodes

// Made at start-up, before any world can report a contact.
os_critical_section g_event_lock;
os_critical_section g_list_lock;

void ring_append(contact_partner*& ring, contact_partner* node)
{
    if (ring == nullptr) {
        node->prev = node;
        node->next = node;
        ring = node;
        return;
    }
    node->prev = ring->prev;
    node->next = ring;
    ring->prev->next = node;
    ring->prev = node;
}

void ring_take(contact_partner*& ring, contact_partner* node)
{
    if (node->next == node) {
        ring = nullptr;
    } else {
        node->prev->next = node->next;
        node->next->prev = node->prev;
        if (ring == node) {
            ring = node->next;
        }
    }
    node->prev = nullptr;
    node->next = nullptr;
}

// Back to the free ring, cleared; an owner left without nodes loses its list
// (the list must not be used afterwards).
void node_unlink(object_contact_list* list, contact_partner* node)
{
    ring_take(list->ring, node);
    node->partner = OBJECT_HANDLE_NONE;
    node->part = -1;
    node->count = 0;
    ring_append(g_free, node);
    if (list->ring == nullptr) {
        g_lists.remove(list->owner);
    }
}

uint32_t type_of(const physical_object* object)
{
    return object != nullptr ? object->type_id : OBJECT_TYPE_NONE;
}

bool is_tracking(object_handle handle)
{
    const physical_object* const object = physical_object_from_handle(handle, false);
    return object != nullptr && (object->flags & OBJECT_FLAG_CONTACT_TRACKING) != 0;
}

// Unlinks the nodes whose partner is gone; the node of this partner and
// part, or null. *list becomes null when its last node went.
contact_partner* walk_ring(object_contact_list*& list, object_handle partner, int32_t part)
{
    uint32_t length = 0;
    for (const contact_partner* n = list->ring; n != nullptr && (length == 0 || n != list->ring); n = n->next) {
        ++length;
    }
    contact_partner* node = list->ring;
    for (uint32_t i = 0; i < length; ++i) {
        contact_partner* const next = node->next;
        if (node->partner != OBJECT_HANDLE_NONE && physical_object_from_handle(node->partner, true) == nullptr) {
            const bool last = next == node;
            node_unlink(list, node);
            if (last) {
                list = nullptr;
                return nullptr;
            }
        } else if (node->partner == partner && node->part == part) {
            return node;
        }
        node = next;
    }
    return nullptr;
}

void contact_event_send(const contact_event& event)
{
    if (physics_is_stepping()) {
        contact_event_queue(event);
    } else {
        contact_event_dispatch(event);
    }
}

// ---- the listener's side ----

// The object of a contact's body: the parked vehicle of a parking body's
// child when asked, else property 1; pending objects allowed.
physical_object* contact_object(const hkpRigidBody* body, const uint32_t* keys, int32_t count)
{
    if (body == nullptr) {
        return nullptr;
    }
    const object_handle handle = body->collision_filter_info() == HAVOK_FILTER_PARKED_VEHICLE
                                     ? parked_vehicle_from_key_path(body, keys, count)
                                     : havok_body_get_object(body);
    return handle != OBJECT_HANDLE_NONE ? physical_object_from_handle(handle, true) : nullptr;
}

// The body's keys of the point, leaf first, at most as many as it keeps
// per contact point; the count (a shorter path gives all its keys).
int32_t contact_keys(const hkpRigidBody* body, const uint32_t* root_first, uint32_t out[8])
{
    const int32_t kept = body->num_shape_keys_in_contact_point_properties();
    int32_t length = 0;
    while (length < 8 && root_first[length] != hk_invalid_shape_key) {
        ++length;
    }
    const int32_t count = kept < length ? kept : length;
    for (int32_t i = 0; i < count; ++i) {
        out[i] = root_first[length - 1 - i];
    }
    return count;
}

// omega x (p - c) + v of the body with that id; zero when it is gone.
vector4 point_velocity(havok_body_id id, const vector4& position)
{
    const hkpRigidBody* const body = havok_body_from_handle(id);
    if (body == nullptr) {
        return vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    const vector3 w = body->angular_velocity();
    const vector3 c = body->center_of_mass_world();
    const vector3 r{position.x - c.x, position.y - c.y, position.z - c.z};
    const vector3 v = body->linear_velocity();
    return vector4{w.y * r.z - w.z * r.y + v.x, w.z * r.x - w.x * r.z + v.y, w.x * r.y - w.y * r.x + v.z, 0.0f};
}

// One side of a contact point as the callback saw it.
struct contact_side {
    hkpRigidBody* body;
    physical_object* object;
    havok_body_id id;
    const uint32_t* keys;  // leaf first, null without keys
    int32_t key_count;
};

void side_detail(havok_hit_detail* detail, const contact_side& side, const vector3& position)
{
    if (side.object != nullptr) {
        *detail = havok_hit_detail{};
        detail->surface_id = side.key_count > 0 ? static_cast<int32_t>(side.keys[0]) : -1;
    } else {
        hit_detail_from_key_path(detail, side.body, side.keys, side.key_count, position);
    }
}

// The pair's record with the point added (swapped into the record's order
// when needed); null when no record is free. *is_new: this point made it.
collision_event* collision_event_add_point(const contact_side& a, const contact_side& b, const hkpContactPointEvent& ev,
                                           float approach, bool* is_new)
{
    os_critical_section_scope lock(g_event_lock);
    *is_new = false;
    const collision_event_key key{a.object, b.object};
    collision_event* record = nullptr;
    if (const uint16_t* slot = g_event_index.find(key)) {
        record = &g_events[*slot];
        if (record->point_count >= 4) {
            return record;
        }
    } else {
        if (g_event_count >= EVENT_RECORDS) {
            return nullptr;
        }
        const auto index = static_cast<uint16_t>(g_event_count++);
        record = &g_events[index];
        g_event_index.add(key, index);
        record->object_a = a.object;
        record->object_b = b.object;
        record->point_count = 0;
        *is_new = true;
    }
    const bool swapped = record->object_a != a.object;
    const contact_side& first = swapped ? b : a;
    const contact_side& second = swapped ? a : b;
    const float sign = swapped ? -1.0f : 1.0f;
    collision_event_point& p = record->points[record->point_count++];
    p.position = vector4{ev.position.x, ev.position.y, ev.position.z, ev.position.z};
    const vector3 n = ev.normal * sign;
    p.normal = vector4{n.x, n.y, n.z, n.z};
    side_detail(&p.detail_a, first, ev.position);
    side_detail(&p.detail_b, second, ev.position);
    p.body_id_a = first.id;
    p.body_id_b = second.id;
    p.velocity_a = point_velocity(p.body_id_a, p.position);
    p.velocity_b = point_velocity(p.body_id_b, p.position);
    p.velocity_a.w = ev.distance;
    p.velocity_b.w = approach;
    return record;
}

// Property 6 of a vehicle's body, else -1.
int32_t side_part(const physical_object* object, const hkpRigidBody* body)
{
    return object_is_type(object, OBJECT_TYPE_VEHICLE) ? vehicle_body_part_index(body) : -1;
}

void pair_changed(const hkpCollisionEvent& event, bool added)
{
    os_critical_section_scope lock(collision_listener_lock());
    hkpRigidBody* const body_a = event.body[0];
    hkpRigidBody* const body_b = event.body[1];
    if (body_a == nullptr || body_b == nullptr) {
        return;
    }
    const object_handle ha = havok_body_get_object(body_a);
    const object_handle hb = havok_body_get_object(body_b);
    physical_object* const a = ha != OBJECT_HANDLE_NONE ? physical_object_from_handle(ha, false) : nullptr;
    physical_object* const b = hb != OBJECT_HANDLE_NONE ? physical_object_from_handle(hb, false) : nullptr;
    if ((ha != OBJECT_HANDLE_NONE && a == nullptr) || (hb != OBJECT_HANDLE_NONE && b == nullptr)) {
        return;
    }
    hkpWorld* const world = body_a->world() != nullptr ? body_a->world() : body_b->world();
    if (world != nullptr) {
        const bool vehicle_mover =
            (object_is_type(a, OBJECT_TYPE_VEHICLE) && object_is_type(b, OBJECT_TYPE_GENERAL_MOVER)) ||
            (object_is_type(b, OBJECT_TYPE_VEHICLE) && object_is_type(a, OBJECT_TYPE_GENERAL_MOVER));
        if (vehicle_mover && added) {
            world->add_end_of_step_pair(body_a, body_b);
        } else if (vehicle_mover) {
            world->remove_end_of_step_pair(body_a, body_b);
        }
        // Mass factors a handler set last for the pair end with it.
        if (!added) {
            world->remove_inv_mass_scaling_for_contact(body_a, body_b);
        }
    }
    if (!collision_pair_is_tracked(type_of(a), type_of(b))) {
        return;
    }
    const int32_t part_a = side_part(a, body_a);
    const int32_t part_b = side_part(b, body_b);
    if (added) {
        contact_partner_add(ha, hb, part_a);
        contact_partner_add(hb, ha, part_b);
    } else {
        contact_partner_remove(ha, hb, part_a);
        contact_partner_remove(hb, ha, part_b);
    }
}

}  // namespace

uint32_t collision_type_class(uint32_t type_id)
{
    switch (type_id) {
        case OBJECT_TYPE_WEAPON:
            return OBJECT_TYPE_ITEM;
        case OBJECT_TYPE_PLAYER:
        case OBJECT_TYPE_NPC:
            return OBJECT_TYPE_HUMAN;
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

void custom_collision_listener::contact_point_callback(hkpContactPointEvent& event)
{
    physics_trace("contact_point_callback");
    os_critical_section_scope lock(collision_listener_lock());
    hkpRigidBody* const body_a = event.body[0];
    hkpRigidBody* const body_b = event.body[1];
    if (body_a == nullptr || body_b == nullptr) {
        return;
    }
    // The layer's separating velocity is n . (vA - vB) with n from B toward A.
    const float approach = -event.separating_velocity;
    uint32_t keys_a[8];
    uint32_t keys_b[8];
    const int32_t count_a = contact_keys(body_a, event.shape_key_path[0], keys_a);
    const int32_t count_b = contact_keys(body_b, event.shape_key_path[1], keys_b);
    const contact_side a{body_a, contact_object(body_a, count_a > 0 ? keys_a : nullptr, count_a),
                         havok_rigid_body_get_id(body_a), count_a > 0 ? keys_a : nullptr, count_a};
    const contact_side b{body_b, contact_object(body_b, count_b > 0 ? keys_b : nullptr, count_b),
                         havok_rigid_body_get_id(body_b), count_b > 0 ? keys_b : nullptr, count_b};
    const uint32_t type_a = type_of(a.object);
    const uint32_t type_b = type_of(b.object);
    const uint32_t slot = collision_pair_index(type_a, type_b);
    const contact_pair_entry& pair = contact_pair_handlers[slot];
    if ((pair.begin != nullptr || pair.end != nullptr) && pair.filter != nullptr) {
        const vector4 position{event.position.x, event.position.y, event.position.z, event.position.z};
        const vector4 normal{event.normal.x, event.normal.y, event.normal.z, event.normal.z};
        if (pair.filter(a.object, b.object, body_a, body_b, a.keys, b.keys, position, normal)) {
            event.disabled = true;
            return;
        }
    }
    // The layer has no other response than simple contacts.
    if (event.type != CONTACT_EVENT_SAVED_POINT && a.object != nullptr && b.object != nullptr) {
        const contact_mass_entry& mass = contact_mass_handlers[slot];
        vector4 factors[2];
        if (mass.handler != nullptr && mass.handler(factors, a.object, b.object, mass.value) &&
            body_a->world() != nullptr) {
            body_a->world()->set_inv_mass_scaling_for_contact(body_a, body_b, factors[0], factors[1]);
        }
    }
    if (!(approach > 0.0f)) {
        return;
    }
    bool is_new = false;
    collision_event* const record = collision_event_add_point(a, b, event, approach, &is_new);
    if (record == nullptr) {
        return;
    }
    const uint32_t record_a = type_of(record->object_a);
    const uint32_t record_b = type_of(record->object_b);
    if (record_a < COLLISION_TYPE_COUNT) {
        const contact_point_entry& entry = contact_point_handlers[record_a];
        if (entry.handler != nullptr && !entry.handler(is_new, record, entry.value)) {
            event.disabled = true;
        }
    }
    if (record_b < COLLISION_TYPE_COUNT && contact_point_handlers[record_b].handler != nullptr) {
        const contact_point_entry& entry = contact_point_handlers[record_b];
        collision_event swapped;
        collision_event_swap(record, &swapped);
        if (!entry.handler(is_new, &swapped, entry.value)) {
            event.disabled = true;
        }
    }
}

void custom_collision_listener::collision_added_callback(const hkpCollisionEvent& event)
{
    physics_trace("collision_added_callback");
    pair_changed(event, true);
}

void custom_collision_listener::collision_removed_callback(const hkpCollisionEvent& event)
{
    physics_trace("collision_removed_callback");
    pair_changed(event, false);
}

uint32_t collision_event_count()
{
    return g_event_count;
}

const collision_event* collision_event_at(uint32_t index)
{
    return index < g_event_count ? &g_events[index] : nullptr;
}

uint32_t contact_event_pending_count()
{
    return g_pending_count;
}

const contact_event* contact_event_pending_at(uint32_t index)
{
    return index < g_pending_count ? &g_pending[index] : nullptr;
}

void contact_partner_pool_reset()
{
    os_critical_section_scope lock(g_list_lock);
    g_lists.clear();
    g_free = nullptr;
    for (contact_partner& node : g_nodes) {
        node = contact_partner{OBJECT_HANDLE_NONE, -1, 0, nullptr, nullptr};
        ring_append(g_free, &node);
    }
}

void contact_partner_add(object_handle owner, object_handle partner, int32_t part)
{
    os_critical_section_scope lock(g_list_lock);
    if (owner == OBJECT_HANDLE_NONE || !is_tracking(owner) ||
        (partner != OBJECT_HANDLE_NONE && !is_tracking(partner))) {
        return;
    }
    object_contact_list* list = g_lists.find_data(owner);
    if (list != nullptr) {
        if (contact_partner* const node = walk_ring(list, partner, part)) {
            ++node->count;
            return;
        }
    }
    if (g_free == nullptr) {
        return;  // the pool is spent (or not set up yet): neither listed nor announced
    }
    if (list == nullptr) {
        if (!g_lists.add_with_data(owner, object_contact_list{owner, nullptr})) {
            return;  // no room for another list: as a spent pool
        }
        list = g_lists.find_data(owner);
    }
    contact_partner* const node = g_free;
    ring_take(g_free, node);
    node->partner = partner;
    node->part = part;
    node->count = 1;
    ring_append(list->ring, node);
    contact_event_send(contact_event{owner, partner, part, CONTACT_EVENT_BEGIN});
}

void contact_partner_remove(object_handle owner, object_handle partner, int32_t part)
{
    os_critical_section_scope lock(g_list_lock);
    if (owner == OBJECT_HANDLE_NONE) {
        return;
    }
    object_contact_list* list = g_lists.find_data(owner);
    if (list == nullptr) {
        return;
    }
    contact_partner* const node = walk_ring(list, partner, part);
    if (node == nullptr || --node->count > 0) {
        return;
    }
    // A sleeping island's agents going away keep their contacts.
    if (hk_suspend_inactive_agents_util::suspending_now()) {
        node->count = 0;
        return;
    }
    node_unlink(list, node);
    contact_event_send(contact_event{owner, partner, part, CONTACT_EVENT_END});
}

void contact_event_queue(const contact_event& event)
{
    if (uint16_t* const slot = g_pending_index.find(event)) {
        // A begin and its end (or an end and a new begin) in one step cancel.
        const uint16_t index = *slot;
        g_pending_index.remove(event);
        const uint32_t last = g_pending_count - 1;
        if (index != last) {
            g_pending[index] = g_pending[last];
            if (uint16_t* const moved = g_pending_index.find(g_pending[index])) {
                *moved = index;
            }
        }
        g_pending_count = last;
        return;
    }
    if (g_pending_count >= PENDING_EVENTS) {
        return;
    }
    const auto index = static_cast<uint16_t>(g_pending_count);
    g_pending[index] = event;
    if (g_pending_index.add(event, index)) {
        ++g_pending_count;
    }
}

void contact_event_dispatch(const contact_event& event)
{
    const physical_object* const a = physical_object_from_handle(event.a, true);
    const physical_object* const b = physical_object_from_handle(event.b, true);
    if (a == nullptr && b == nullptr) {
        return;
    }
    const contact_pair_entry& entry = contact_pair_handlers[collision_pair_index(type_of(a), type_of(b))];
    if (event.kind == CONTACT_EVENT_BEGIN) {
        if (entry.begin != nullptr) {
            entry.begin(&event, entry.begin_value);
        }
    } else if (entry.end != nullptr) {
        entry.end(&event, entry.end_value);
    }
}

void collision_events_process()
{
    physics_trace("collision_events_process");
    for (uint32_t i = 0; i < g_event_count; ++i) {
        collision_event& event = g_events[i];
        g_event_index.remove(collision_event_key{event.object_a, event.object_b});
        if ((event.object_a != nullptr && event.object_a->type_id == OBJECT_TYPE_NONE) ||
            (event.object_b != nullptr && event.object_b->type_id == OBJECT_TYPE_NONE)) {
            continue;
        }
        for (uint32_t p = 0; p < event.point_count;) {
            const collision_event_point& point = event.points[p];
            if (havok_body_from_handle(point.body_id_a) == nullptr ||
                havok_body_from_handle(point.body_id_b) == nullptr) {
                event.points[p] = event.points[--event.point_count];
            } else {
                ++p;
            }
        }
        if (event.point_count == 0) {
            continue;
        }
        const uint32_t type_a = type_of(event.object_a);
        const uint32_t type_b = type_of(event.object_b);
        if (type_a < COLLISION_TYPE_COUNT && object_collision_handlers[type_a].handler != nullptr) {
            object_collision_handlers[type_a].handler(&event, object_collision_handlers[type_a].value);
        }
        if (type_b < COLLISION_TYPE_COUNT && object_collision_handlers[type_b].handler != nullptr) {
            collision_event swapped;
            collision_event_swap(&event, &swapped);
            object_collision_handlers[type_b].handler(&swapped, object_collision_handlers[type_b].value);
        }
        const collision_pair_entry& pair = collision_handlers[collision_pair_index(type_a, type_b)];
        if (pair.handler != nullptr) {
            pair.handler(&event, pair.value);
        }
    }
    g_event_count = 0;
    // Handlers may queue more: the count is read again after each one.
    for (uint32_t i = 0; i < g_pending_count; ++i) {
        const contact_event event = g_pending[i];
        g_pending_index.remove(event);
        contact_event_dispatch(event);
    }
    g_pending_count = 0;
}

void object_end_all_contacts(object_handle handle)
{
    os_critical_section_scope lock(g_list_lock);
    if (handle == OBJECT_HANDLE_NONE) {
        return;
    }
    // Handlers run at once and may change the lists: look again each time.
    for (object_contact_list* list = g_lists.find_data(handle); list != nullptr && list->ring != nullptr;
         list = g_lists.find_data(handle)) {
        contact_partner* const node = list->ring;
        const object_handle partner = node->partner;
        const int32_t part = node->part;
        node_unlink(list, node);
        contact_event_dispatch(contact_event{handle, partner, part, CONTACT_EVENT_END});
        if (partner == OBJECT_HANDLE_NONE) {
            continue;
        }
        // The partner's nodes that point back end too.
        for (object_contact_list* other = g_lists.find_data(partner); other != nullptr && other->ring != nullptr;) {
            contact_partner* back = other->ring;
            bool found = false;
            do {
                if (back->partner == handle) {
                    found = true;
                    break;
                }
                back = back->next;
            } while (back != other->ring);
            if (!found) {
                break;
            }
            const int32_t back_part = back->part;
            node_unlink(other, back);
            contact_event_dispatch(contact_event{partner, handle, back_part, CONTACT_EVENT_END});
            other = g_lists.find_data(partner);
        }
    }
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

const object_contact_list* object_get_contact_list(object_handle handle)
{
    static const object_contact_list empty{OBJECT_HANDLE_NONE, nullptr};
    const object_contact_list* const list = handle != OBJECT_HANDLE_NONE ? g_lists.find_data(handle) : nullptr;
    return list != nullptr ? list : &empty;
}

bool object_has_contact_on_part(object_handle handle, int32_t part)
{
    os_critical_section_scope lock(g_list_lock);
    const object_contact_list* const list = object_get_contact_list(handle);
    const contact_partner* node = list->ring;
    for (bool first = true; node != nullptr && (first || node != list->ring); first = false, node = node->next) {
        if (node->part == part) {
            return true;
        }
    }
    return false;
}

bool object_has_world_contact(const physical_object* object)
{
    return object != nullptr && object_contact_list_has(object_get_contact_list(object->handle), OBJECT_HANDLE_NONE);
}

void collision_event_swap(const collision_event* event, collision_event* out)
{
    if (event == nullptr || out == nullptr) {
        return;
    }
    const collision_event in = *event;  // the event may be its own output
    out->object_a = in.object_b;
    out->object_b = in.object_a;
    out->point_count = in.point_count;
    for (uint32_t i = 0; i < 4; ++i) {
        const collision_event_point& p = in.points[i];
        collision_event_point& q = out->points[i];
        q.velocity_a = vector4{p.velocity_b.x, p.velocity_b.y, p.velocity_b.z, p.velocity_a.w};
        q.velocity_b = vector4{p.velocity_a.x, p.velocity_a.y, p.velocity_a.z, p.velocity_b.w};
        q.position = p.position;
        q.normal = vector4{-p.normal.x, -p.normal.y, -p.normal.z, -p.normal.w};
        q.detail_a = p.detail_b;
        q.detail_b = p.detail_a;
        q.body_id_a = p.body_id_b;
        q.body_id_b = p.body_id_a;
    }
}

void contact_manifold_average(vector4 out[CONTACT_MANIFOLD_PARTS], const collision_event* event)
{
    for (int i = 0; i < CONTACT_MANIFOLD_PARTS; ++i) {
        out[i] = vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    const uint32_t n = event != nullptr ? (event->point_count < 4 ? event->point_count : 4) : 0;
    if (n == 0) {
        return;
    }
    vector3 position{0.0f, 0.0f, 0.0f};
    vector3 normal{0.0f, 0.0f, 0.0f};
    vector3 sliding{0.0f, 0.0f, 0.0f};
    float approach = 0.0f;
    float normal_a = 0.0f;
    float normal_b = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        const collision_event_point& p = event->points[i];
        const vector3 va{p.velocity_a.x, p.velocity_a.y, p.velocity_a.z};
        const vector3 vb{p.velocity_b.x, p.velocity_b.y, p.velocity_b.z};
        const vector3 pn{p.normal.x, p.normal.y, p.normal.z};
        const float d = p.velocity_b.w;
        position = position + vector3{p.position.x, p.position.y, p.position.z};
        normal = normal + pn;
        sliding = sliding + (vb - va - pn * d);
        approach += d;
        normal_a += pn.x * va.x + pn.y * va.y + pn.z * va.z;
        normal_b += pn.x * vb.x + pn.y * vb.y + pn.z * vb.z;
    }
    const float inv = 1.0f / static_cast<float>(n);
    out[CONTACT_MANIFOLD_POSITION] = vector4{position.x * inv, position.y * inv, position.z * inv, 0.0f};
    constexpr float FLAT = 1e-5f;
    if (std::fabs(normal.x) <= FLAT && std::fabs(normal.y) <= FLAT && std::fabs(normal.z) <= FLAT) {
        out[CONTACT_MANIFOLD_NORMAL] = vector4{1.0f, 0.0f, 0.0f, 0.0f};
    } else {
        const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
        out[CONTACT_MANIFOLD_NORMAL] = vector4{normal.x / length, normal.y / length, normal.z / length, 0.0f};
    }
    out[CONTACT_MANIFOLD_SLIDING_VELOCITY] = vector4{sliding.x * inv, sliding.y * inv, sliding.z * inv, 0.0f};
    const float d = approach * inv;
    const float a = normal_a * inv;
    const float b = normal_b * inv;
    out[CONTACT_MANIFOLD_APPROACH_SPEED] = vector4{d, d, d, d};
    out[CONTACT_MANIFOLD_NORMAL_SPEED_A] = vector4{a, a, a, a};
    out[CONTACT_MANIFOLD_NORMAL_SPEED_B] = vector4{b, b, b, b};
}
