#include "game/gamewide/debris_flows.h"

#include <cmath>

#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/delta_compression/dc_ownership.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_game/multi_game_packets.h"
#include "game/objects/base_object.h"
#include "game/objects/object_placeholders.h"
#include "game/physics/havok_body.h"
#include "game/scripting/script_mover_calls.h"
#include "game/vehicle/vehicle_control.h"
#include "lib/jolib/util/hash/rand_table.h"
#include "lib/jolib/util/math/distance.h"
#include "lib/jolib/util/math/vector.h"

namespace {

constexpr float AVOID_DISTANCE = 4.0f;
constexpr int32_t AVOID_PUSHES = 5;
// Objects further behind the source than this along the direction leave
// a directional flow.
constexpr float BEHIND_LIMIT = 2.0f;
constexpr int32_t FADE_IN_MS = 300;
constexpr int32_t HANDOVERS_PER_FRAME = 2;
constexpr float TWO_PI = 6.28318530718f;

struct debris_entry {
    object_handle object;
    float first_speed;
    float second_speed;
    float spin;
    bool reset;
    bool halt;
};

struct debris_flow {
    int32_t id;
    vector3 source;
    vector3 direction;
    float min_radius;
    float max_radius;
    float range_squared;
    float launch_scale;
    debris_entry entries[DEBRIS_FLOW_OBJECTS];
    int32_t count;
    object_handle avoid[DEBRIS_FLOW_AVOIDS];
    object_handle anchor;
    bool created;
    bool active;
    bool directional;
    bool settling;
};

debris_flow g_flows[DEBRIS_FLOW_COUNT];
int32_t g_next_id = 1;

// ---- who may do what ----

multi_session* session_of_host()
{
    multi_session* const session = multi_session_get_current();
    return session != nullptr && session->local != nullptr && session->host == session->local ? session : nullptr;
}

bool sender_is_host(const multi_sender* sender)
{
    const multi_session* const session = multi_session_get_current();
    return session != nullptr && sender != nullptr && sender->connection != nullptr &&
           sender->connection == session->host && session->host != session->local;
}

// ---- the message ----

// A "misc_packet" of sub-id 37 with the op code: the arguments follow.
bool begin_message(multi_packet* packet, int32_t op)
{
    if (!multi_packet_begin(packet, MULTI_GAME_TYPE_MISC_PACKET)) {
        return false;
    }
    const uint8_t sub_id = MISC_PACKET_DEBRIS_FLOW;
    const uint8_t code = static_cast<uint8_t>(op);
    bitstream_write_bits(&packet->stream, &sub_id, 8);
    bitstream_write_bits(&packet->stream, &code, 4);
    return true;
}

template <class T>
void put(multi_packet* packet, const T& value)
{
    static_assert(sizeof(T) == 4);
    bitstream_write_bytes(&packet->stream, &value, 4);
}

void put_bit(multi_packet* packet, bool value)
{
    const uint8_t bit = value ? 1 : 0;
    bitstream_write_bits(&packet->stream, &bit, 1);
}

void send_all(multi_packet* packet, multi_session* session)
{
    multi_packet_send_all(packet, session);
}

// An operation that carries only the flow id.
void send_id_only(int32_t op, int32_t id, multi_session* session)
{
    multi_packet packet;
    if (begin_message(&packet, op)) {
        put(&packet, id);
        send_all(&packet, session);
    }
}

// ---- flows and objects ----

debris_flow* find_flow(int32_t id)
{
    if (id == 0) {
        return nullptr;
    }
    for (debris_flow& flow : g_flows) {
        if (flow.id == id) {
            return &flow;
        }
    }
    return nullptr;
}

base_object* resolve(object_handle handle)
{
    return static_cast<base_object*>(object_from_handle(handle, OBJECT_TYPE_BASE_OBJECT));
}

void set_object_hidden(base_object* object, bool hidden)
{
    if (object_is_type(object, OBJECT_TYPE_VEHICLE)) {
        vehicle_set_hidden(object->handle, hidden);
    } else if (object_is_type(object, script_mover::TYPE_ID)) {
        script_mover_set_hidden(static_cast<script_mover*>(object), hidden);
    } else {
        object_set_hidden(object, hidden, true, false);
    }
}

void launch(const debris_flow& flow, const debris_entry& entry, base_object* object)
{
    const float speed = rand_float_range(entry.first_speed, entry.second_speed) * flow.launch_scale;
    const vector3 linear = flow.direction * speed;
    const vector3 angular{0.0f, rand_float_range(-entry.spin, entry.spin), 0.0f};
    if (object_is_type(object, OBJECT_TYPE_VEHICLE)) {
        vehicle* const v = static_cast<vehicle*>(object);
        vehicle_set_linear_velocity(v, linear);
        vehicle_set_angular_velocity(v, angular);
    } else if (object_is_type(object, script_mover::TYPE_ID)) {
        script_mover_set_velocity(static_cast<script_mover*>(object), linear, angular);
    } else if (object_is_type(object, OBJECT_TYPE_PHYSICAL_OBJECT)) {
        const int32_t body = static_cast<physical_object*>(object)->body;
        if (body >= 0) {
            havok_body_set_linear_velocity(body, linear);
            havok_body_set_angular_velocity(body, angular);
        }
    }
}

vector3 source_point(const debris_flow& flow)
{
    const auto* const anchor =
        static_cast<const base_object*>(object_from_handle(flow.anchor, OBJECT_TYPE_PHYSICAL_OBJECT));
    return anchor != nullptr ? flow.source + anchor->position : flow.source;
}

// Places the object back at the source and launches it.
void recycle(const debris_flow& flow, const debris_entry& entry, base_object* object)
{
    vector3 avoid[DEBRIS_FLOW_AVOIDS];
    int32_t avoid_count = 0;
    for (const object_handle handle : flow.avoid) {
        if (const base_object* const other = resolve(handle)) {
            avoid[avoid_count++] = other->position;
        }
    }
    const vector3 spawn = debris_flow_spawn_point(source_point(flow), flow.direction, flow.min_radius, flow.max_radius,
                                                  flow.range_squared, avoid, avoid_count, &rand_shared_table);
    if (object_is_type(object, OBJECT_TYPE_VEHICLE)) {
        vehicle* const v = static_cast<vehicle*>(object);
        vehicle_teleport(v, spawn, object->orientation);
        vehicle_fade_in(v, FADE_IN_MS);
    } else {
        object->set_position(spawn, true);
    }
    launch(flow, entry, object);
}

debris_entry* entry_of(debris_flow& flow, object_handle object)
{
    for (int32_t i = 0; i < flow.count; ++i) {
        if (flow.entries[i].object == object) {
            return &flow.entries[i];
        }
    }
    return nullptr;
}

// Co-op hand-over while a flow settles: this machine keeps about half of its
// objects and gives the rest to the partner, a few per frame.
void settle(debris_flow& flow, int32_t* handovers)
{
    multi_connection* const partner = multi_get_first_remote_connection();
    const int32_t keep = flow.count / 2 + 1;
    int32_t here = 0;
    int32_t elsewhere = 0;
    for (int32_t i = 0; i < flow.count; ++i) {
        base_object* const object = resolve(flow.entries[i].object);
        if (object == nullptr) {
            continue;
        }
        if (!object_is_owned_locally(object)) {
            ++elsewhere;
            continue;
        }
        ++here;
        if (here > keep && *handovers < HANDOVERS_PER_FRAME && partner != nullptr &&
            object_can_give_ownership(object) && !object_has_ownership_request(object)) {
            object_give_ownership(object, partner);
            ++*handovers;
        }
    }
    if (here <= keep && here + elsewhere == flow.count) {
        flow.settling = false;
    }
}

void update_flow(debris_flow& flow)
{
    const vector3 source = source_point(flow);
    for (int32_t i = 0; i < flow.count;) {
        debris_entry& entry = flow.entries[i];
        base_object* const object = resolve(entry.object);
        if (object == nullptr) {
            // The last entry takes the place of one whose object is gone.
            entry = flow.entries[--flow.count];
            continue;
        }
        if ((object->flags & OBJECT_FLAG_RESOURCES_LOADED) == 0) {
            entry.reset = true;
        } else if (object_is_owned_locally(object)) {
            set_object_hidden(object, false);
            if (entry.reset) {
                if (object_is_type(object, OBJECT_TYPE_VEHICLE)) {
                    vehicle_set_physics_suspended(static_cast<vehicle*>(object), false);
                } else if (object_is_type(object, script_mover::TYPE_ID)) {
                    script_mover_reset_body(static_cast<script_mover*>(object), entry.halt);
                }
                recycle(flow, entry, object);
                entry.reset = false;
            }
            const vector3 offset = object->position - source;
            if (vector3_length_squared(offset) > flow.range_squared ||
                (flow.directional && vector3_dot(offset, flow.direction) < -BEHIND_LIMIT)) {
                recycle(flow, entry, object);
            }
        }
        ++i;
    }
}

bool finite(float value)
{
    return std::isfinite(value);
}

}  // namespace

// ---- operations ----

int32_t debris_flow_create(int32_t id, bool from_network)
{
    multi_session* const host = session_of_host();
    if (!from_network && host == nullptr) {
        return 0;
    }
    debris_flow* flow = find_flow(id);
    if (flow == nullptr) {
        for (debris_flow& candidate : g_flows) {
            if (candidate.id == 0) {
                flow = &candidate;
                break;
            }
        }
        if (flow == nullptr) {
            return 0;
        }
        *flow = debris_flow{};
        // An automatic id in use by another flow is passed over: two flows
        // of one id would leave the second unreachable.
        while (id == 0 || (find_flow(id) != nullptr && find_flow(id) != flow)) {
            id = g_next_id;
            g_next_id = g_next_id == -1 ? 1 : g_next_id + 1;
        }
        flow->id = id;
        flow->created = true;
    }
    if (!from_network) {
        send_id_only(DEBRIS_OP_CREATE, flow->id, host);
    }
    return flow->id;
}

void debris_flow_destroy(int32_t id, bool from_network)
{
    multi_session* const host = session_of_host();
    if (!from_network) {
        if (host == nullptr) {
            return;
        }
        send_id_only(DEBRIS_OP_DESTROY, id, host);
    }
    if (debris_flow* const flow = find_flow(id)) {
        *flow = debris_flow{};
    }
}

bool debris_flow_add_object(int32_t id, object_handle object, float first_speed, float second_speed, float spin,
                            bool reset, bool halt, bool from_network)
{
    multi_session* const host = session_of_host();
    if (!from_network && host == nullptr) {
        return false;
    }
    debris_flow* const flow = find_flow(id);
    if (flow == nullptr || object_from_handle(object, OBJECT_TYPE_SCRIPT_PEERED) == nullptr) {
        return false;
    }
    if (!from_network) {
        multi_packet packet;
        if (begin_message(&packet, DEBRIS_OP_ADD_OBJECT)) {
            put(&packet, id);
            multi_write_qword(&packet, object);
            put(&packet, first_speed);
            put(&packet, second_speed);
            put(&packet, spin);
            put_bit(&packet, reset);
            put_bit(&packet, halt);
            send_all(&packet, host);
        }
    }
    if (entry_of(*flow, object) != nullptr) {
        return true;
    }
    if (flow->count == DEBRIS_FLOW_OBJECTS) {
        return false;
    }
    flow->entries[flow->count++] = debris_entry{object, first_speed, second_speed, spin, reset, halt};
    flow->settling = true;
    return true;
}

bool debris_flow_add_avoid_object(int32_t id, object_handle object, bool from_network)
{
    multi_session* const host = session_of_host();
    if (!from_network) {
        if (host == nullptr) {
            return false;
        }
        multi_packet packet;
        if (begin_message(&packet, DEBRIS_OP_ADD_AVOID)) {
            put(&packet, id);
            multi_write_handle(&packet, object);
            send_all(&packet, host);
        }
    }
    debris_flow* const flow = find_flow(id);
    if (flow == nullptr || object == OBJECT_HANDLE_NONE) {
        return false;
    }
    for (object_handle& slot : flow->avoid) {
        if (slot == OBJECT_HANDLE_NONE) {
            slot = object;
            return true;
        }
    }
    return false;
}

void debris_flow_recycle_object(int32_t id, object_handle object)
{
    debris_flow* const flow = find_flow(id);
    base_object* const target = resolve(object);
    debris_entry* const entry = flow != nullptr ? entry_of(*flow, object) : nullptr;
    if (entry == nullptr || target == nullptr) {
        return;
    }
    if (object_is_owned_locally(target)) {
        recycle(*flow, *entry, target);
        return;
    }
    // Simulated elsewhere: only the host asks that machine to do it.
    multi_session* const host = session_of_host();
    multi_connection* const owner = object_get_owner_connection(target);
    multi_packet packet;
    if (host != nullptr && owner != nullptr && begin_message(&packet, DEBRIS_OP_RECYCLE)) {
        put(&packet, id);
        multi_write_handle(&packet, object);
        multi_packet_send(&packet, owner);
    }
}

void debris_flow_set_active(int32_t id, const vector3& source, const vector3& direction, float min_radius,
                            float max_radius, float range, float launch_scale, object_handle anchor, bool reset_all,
                            bool directional, bool from_network)
{
    multi_session* const host = session_of_host();
    if (!from_network) {
        if (host == nullptr) {
            return;
        }
        multi_packet packet;
        if (begin_message(&packet, DEBRIS_OP_SET_ACTIVE)) {
            put(&packet, id);
            for (const float value : {source.x, source.y, source.z, direction.x, direction.y, direction.z, min_radius,
                                      max_radius, range, launch_scale}) {
                put(&packet, value);
            }
            multi_write_handle(&packet, anchor);
            put_bit(&packet, reset_all);
            put_bit(&packet, directional);
            send_all(&packet, host);
        }
    }
    debris_flow* const flow = find_flow(id);
    if (flow == nullptr) {
        return;
    }
    flow->source = source;
    vector3_normalize_safe(&flow->direction, direction);
    flow->min_radius = min_radius;
    flow->max_radius = max_radius;
    flow->range_squared = range * range;
    flow->launch_scale = launch_scale;
    flow->anchor = anchor;
    flow->directional = directional;
    if (reset_all) {
        for (int32_t i = 0; i < flow->count; ++i) {
            flow->entries[i].reset = true;
        }
    }
    if (!flow->active) {
        for (int32_t i = 0; i < flow->count; ++i) {
            base_object* const object = resolve(flow->entries[i].object);
            if (object != nullptr && object_is_owned_locally(object)) {
                set_object_hidden(object, false);
            }
        }
    }
    flow->active = true;
}

void debris_flow_set_inactive(int32_t id, bool from_network)
{
    if (!from_network) {
        if (multi_session* const session = multi_session_get_current()) {
            send_id_only(DEBRIS_OP_SET_INACTIVE, id, session);
        }
    }
    debris_flow* const flow = find_flow(id);
    if (flow == nullptr) {
        return;
    }
    if (!flow->active) {
        for (int32_t i = 0; i < flow->count; ++i) {
            if (base_object* const object = resolve(flow->entries[i].object)) {
                set_object_hidden(object, true);
            }
        }
    }
    flow->active = false;
}

void debris_flows_reset()
{
    g_next_id = 1;
}

void debris_flows_clear()
{
    for (debris_flow& flow : g_flows) {
        if (flow.created) {
            flow.count = 0;
            flow.avoid[0] = flow.avoid[1] = OBJECT_HANDLE_NONE;
            flow.anchor = OBJECT_HANDLE_NONE;
        }
    }
}

void debris_flows_update()
{
    int32_t handovers = 0;
    const bool coop = multi_is_coop_active();
    for (debris_flow& flow : g_flows) {
        if (!flow.created) {
            continue;
        }
        if (coop && flow.settling) {
            settle(flow, &handovers);
        }
        if (flow.active) {
            update_flow(flow);
        }
    }
}

void receive_debris_flow(multi_packet* packet, multi_sender* sender)
{
    // Op code (4 bits, sign-extended) and the flow id.
    constexpr uint32_t HEADER_BITS = 4 + 32;
    bitstream* const stream = &packet->stream;
    if (bitstream_remaining_bits(stream) < HEADER_BITS) {
        return;
    }
    const int32_t op = bitstream_read_bits_ones_extended(stream, 4);
    int32_t id = 0;
    bitstream_read_bytes(stream, &id, 4);
    const bool from_host = sender_is_host(sender);
    switch (op) {
        case DEBRIS_OP_CREATE:
            if (from_host) {
                debris_flow_create(id, true);
            }
            break;
        case DEBRIS_OP_DESTROY:
            if (from_host) {
                debris_flow_destroy(id, true);
            }
            break;
        case DEBRIS_OP_SET_INACTIVE:
            debris_flow_set_inactive(id, true);
            break;
        case DEBRIS_OP_SET_ACTIVE: {
            float values[10] = {};
            uint16_t anchor = 0;
            if (!from_host || bitstream_remaining_bits(stream) < 10 * 32 + 16 + 2) {
                break;
            }
            for (float& value : values) {
                bitstream_read_bytes(stream, &value, 4);
            }
            bitstream_read_bytes(stream, &anchor, 2);
            const bool reset_all = bitstream_read_bool(stream);
            const bool directional = bitstream_read_bool(stream);
            for (const float value : values) {
                if (!finite(value)) {
                    return;
                }
            }
            const vector3 source{values[0], values[1], values[2]};
            const vector3 direction{values[3], values[4], values[5]};
            debris_flow_set_active(id, source, direction, values[6], values[7], values[8], values[9],
                                   object_from_net_id(anchor), reset_all, directional, true);
            break;
        }
        case DEBRIS_OP_ADD_OBJECT: {
            uint64_t handle = 0;
            float speeds[3] = {};
            if (!from_host || bitstream_remaining_bits(stream) < 64 + 3 * 32 + 2) {
                break;
            }
            // A raw handle on the wire: only ever looked up in the table.
            bitstream_read_bytes(stream, &handle, 8);
            for (float& value : speeds) {
                bitstream_read_bytes(stream, &value, 4);
            }
            const bool reset = bitstream_read_bool(stream);
            const bool halt = bitstream_read_bool(stream);
            if (finite(speeds[0]) && finite(speeds[1]) && finite(speeds[2])) {
                debris_flow_add_object(id, handle, speeds[0], speeds[1], speeds[2], reset, halt, true);
            }
            break;
        }
        case DEBRIS_OP_RECYCLE:
        case DEBRIS_OP_ADD_AVOID: {
            uint16_t net_id = 0;
            if (!from_host || !bitstream_read_bytes(stream, &net_id, 2)) {
                break;
            }
            const object_handle object = object_from_net_id(net_id);
            if (op == DEBRIS_OP_ADD_AVOID) {
                debris_flow_add_avoid_object(id, object, true);
            } else if (base_object* const target = resolve(object);
                       target != nullptr && object_is_owned_locally(target)) {
                debris_flow_recycle_object(id, object);
            }
            break;
        }
        default:
            break;  // codes 7 and the negative ones name no operation
    }
}

bool debris_flow_get_info(int32_t id, debris_flow_info* out)
{
    const debris_flow* const flow = find_flow(id);
    if (flow == nullptr) {
        return false;
    }
    *out = debris_flow_info{flow->created, flow->active,        flow->settling,
                            flow->count,   flow->range_squared, flow->direction};
    return true;
}

void debris_flows_set_next_auto_id(int32_t id)
{
    g_next_id = id == 0 ? 1 : id;
}

vector3 debris_flow_spawn_point(const vector3& source, const vector3& direction, float min_radius, float max_radius,
                                float segment_length, const vector3* avoid, int32_t avoid_count, rand_table* table)
{
    // Two axes perpendicular to the direction (any pair will do: the angle
    // is random).
    const vector3 helper = std::fabs(direction.y) < 0.99f ? vector3{0.0f, 1.0f, 0.0f} : vector3{1.0f, 0.0f, 0.0f};
    vector3 first;
    vector3_normalize_safe(&first, vector3_cross(direction, helper));
    const vector3 second = vector3_cross(direction, first);
    const float angle = rand_float_range_in(table, 0.0f, TWO_PI);
    const float radius = rand_float_range_in(table, min_radius, max_radius);
    const vector3 axis = first * std::cos(angle) + second * std::sin(angle);
    vector3 spawn = source + axis * radius;
    // The stored range is squared, and the segment is that long (as the
    // flows have always measured it).
    int32_t pushes = 0;
    bool moved = true;
    while (moved && pushes < AVOID_PUSHES) {
        moved = false;
        for (int32_t i = 0; i < avoid_count && pushes < AVOID_PUSHES; ++i) {
            const vector3 end = spawn + direction * segment_length;
            if (point_segment_closest(avoid[i], spawn, end) < AVOID_DISTANCE * AVOID_DISTANCE) {
                spawn += axis * AVOID_DISTANCE;
                ++pushes;
                moved = true;
            }
        }
    }
    return spawn;
}
