#include "game/physics/collision_events.h"

#include <cmath>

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
