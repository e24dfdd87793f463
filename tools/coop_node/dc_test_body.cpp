#include "coop_node/dc_test_body.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "game/multi/multi_core/bitstream.h"
#include "game/multi/multi_core/delta_compression/dc_compressors.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/multi_packet.h"
#include "lib/jolib/util/math/quaternion.h"

namespace {

dc_test_body_slot g_bodies[DC_TEST_BODY_COUNT];

// The ladders: a quantised delta first, the raw vector when the change
// leaves the delta's range.
const dc_float_params k_position = dc_float_params_make(8, 0.0f, -5.0f, 5.0f, 3.0f, 0.0f, true, true);
const dc_float_params k_unit = dc_float_params_make(16, 0.0f, -1.0f, 1.0f, 1.0f, 0.0f, true, true);
const dc_float_params k_angular = dc_float_params_make(8, 0.0f, -2.0f, 2.0f, 3.0f, 0.0f, true, true);

const dc_byte_data_noncompressor k_flags(1);
const dc_fl_vector_compressor k_position_delta(k_position, k_position, k_position, 0.01f);
const dc_fl_vector_uncompressed k_position_raw(0.01f);
const dc_orientation_quaternion_compressor k_orientation(k_unit, k_unit, k_unit, 0, 0.0017453f, -1.0f);
const dc_fl_vector_compressor k_linear_delta(k_position, k_position, k_position, 0.1f);
const dc_fl_vector_uncompressed k_linear_raw(0.1f);
const dc_fl_vector_compressor k_angular_delta(k_angular, k_angular, k_angular, 0.0f);
const dc_fl_vector_uncompressed k_angular_raw(0.1f);
const dc_byte_data_noncompressor k_hit_points(4);

dc_test_body g_registration;

dc_test_body_state default_state()
{
    dc_test_body_state s{};
    s.orientation = {0.0f, 0.0f, 0.0f, 1.0f};
    s.hit_points = 1;
    return s;
}

bool finite3(const vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

vector3 lerp3(const vector3& a, const vector3& b, float f)
{
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

void write_vector(multi_packet* message, const vector3& v)
{
    bitstream_write_bytes(&message->stream, &v, sizeof(v));
}

bool read_vector(multi_packet* message, vector3* v)
{
    return bitstream_read_bytes(&message->stream, v, sizeof(*v));
}

}  // namespace

uint32_t dc_test_body::get_state_size(const dc_master_object*)
{
    return sizeof(dc_test_body_state);
}

void dc_test_body::init_default_state(uint8_t* buffer, dc_object_state*)
{
    const dc_test_body_state s = default_state();
    std::memcpy(buffer, &s, sizeof(s));
}

void dc_test_body::capture_state(uint8_t* buffer, dc_object_state* state)
{
    const dc_test_body_slot* const body =
        state != nullptr && state->entry != nullptr ? dc_test_body_find(state->entry->object_key) : nullptr;
    const dc_test_body_state s = body != nullptr ? body->state : default_state();
    std::memcpy(buffer, &s, sizeof(s));
}

void dc_test_body::apply_state(dc_object_state* state, uint32_t time_ms)
{
    dc_test_body_slot* const body =
        state != nullptr && state->entry != nullptr ? dc_test_body_find(state->entry->object_key) : nullptr;
    if (body == nullptr) {
        return;
    }
    dc_test_body_state s;
    if (get_state_at_time(reinterpret_cast<uint8_t*>(&s), state, time_ms)) {
        body->state = s;
    }
}

void dc_test_body::write_create(multi_packet* message, dc_master_object* entry)
{
    const dc_test_body_slot* const body = dc_test_body_find(entry->object_key);
    if (body == nullptr) {
        return;
    }
    multi_write_qword(message, entry->object_key);
    write_vector(message, body->state.position);
    bitstream_write_bytes(&message->stream, &body->state.orientation, sizeof(quaternion));
    write_vector(message, body->state.linear_velocity);
    write_vector(message, body->state.angular_velocity);
}

void dc_test_body::attach(dc_master_object*) {}

void dc_test_body::detach(dc_master_object*) {}

bool dc_test_body::read_create(multi_packet* message, dc_master_object* entry)
{
    const uint64_t handle = multi_read_qword(message);
    dc_test_body_slot* const body = dc_test_body_find(handle);
    if (handle == 0 || handle > DC_TEST_BODY_COUNT) {
        return false;
    }
    dc_test_body_state s = default_state();
    quaternion q{};
    // A record with a missing or non-finite component is refused whole:
    // nothing that is not a number reaches the body.
    if (!read_vector(message, &s.position) || !bitstream_read_bytes(&message->stream, &q, sizeof(q)) ||
        !read_vector(message, &s.linear_velocity) || !read_vector(message, &s.angular_velocity) ||
        !finite3(s.position) || !finite3(s.linear_velocity) || !finite3(s.angular_velocity) || !std::isfinite(q.x) ||
        !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) {
        return false;
    }
    s.orientation = q;
    dc_test_body_slot& slot = body != nullptr ? *body : g_bodies[handle - 1];
    slot.in_use = true;
    slot.state = s;
    dc_entry_bind_handle(entry, handle);
    return true;
}

// As the world's objects do: the body goes, and its entry is detached.
void dc_test_body::release_remote(dc_master_object* entry)
{
    if (dc_test_body_slot* const body = dc_test_body_find(entry->object_key)) {
        body->in_use = false;
    }
    dc_entry_detach(entry);
}

bool dc_test_body::get_facing_position(dc_update_candidate* candidate, vector3* out)
{
    return dc_state_facing_position(candidate, out);
}

bool dc_test_body::get_distance_position(dc_update_candidate* candidate, vector3* out)
{
    return dc_state_distance_position(candidate, out);
}

int32_t dc_test_body::on_owner_left(dc_master_object*, multi_connection*, uint8_t*)
{
    return DC_OWNER_LEFT_TAKE;
}

bool dc_test_body::accept_take(dc_master_object*)
{
    return !refusing_takes;
}

void dc_test_body::interpolate(uint8_t* buffer, uint32_t mask, const uint8_t* older, const uint8_t* newer,
                               float fraction)
{
    dc_test_body_state out;
    dc_test_body_state a;
    dc_test_body_state b;
    std::memcpy(&out, buffer, sizeof(out));
    std::memcpy(&a, older, sizeof(a));
    std::memcpy(&b, newer, sizeof(b));
    if ((mask & DC_TEST_BLOCK_POSITION) != 0) {
        out.position = lerp3(a.position, b.position, fraction);
    }
    if ((mask & DC_TEST_BLOCK_ORIENTATION) != 0) {
        quaternion_slerp(&out.orientation, a.orientation, b.orientation, fraction);
    }
    if ((mask & DC_TEST_BLOCK_LINEAR) != 0) {
        out.linear_velocity = lerp3(a.linear_velocity, b.linear_velocity, fraction);
    }
    if ((mask & DC_TEST_BLOCK_ANGULAR) != 0) {
        out.angular_velocity = lerp3(a.angular_velocity, b.angular_velocity, fraction);
    }
    std::memcpy(buffer, &out, sizeof(out));
}

namespace {

// Half the widest step between neighbouring codes of a quantised float.
double half_step(const dc_float_params& p)
{
    double widest = 0.0;
    const uint32_t last = (1u << p.bits) - 1u;
    double previous = dc_dequantize_float(0, p.minimum, p.maximum, p.centre, p.exponent, p.bits);
    for (uint32_t k = 1; k <= last; ++k) {
        const double value = dc_dequantize_float(k, p.minimum, p.maximum, p.centre, p.exponent, p.bits);
        widest = std::max(widest, value - previous);
        previous = value;
    }
    return widest / 2.0;
}

}  // namespace

dc_test_body_bounds dc_test_body_error_bounds()
{
    // An unchanged field keeps the base, which lies within the change
    // threshold of the truth; a sent one lies within half a step per
    // component (raw vectors are exact). The orientation sends x, y and z
    // and rebuilds w from them, so an error e in the sum of their squares
    // moves w by up to sqrt(e); the angle between two rotations is four
    // times the arcsine of half the distance between their quaternions.
    const double sqrt3 = std::sqrt(3.0);
    const double unit = half_step(k_unit);
    const double w_error = std::sqrt(2.0 * sqrt3 * unit + 3.0 * unit * unit);
    const double quaternion_error = std::sqrt(3.0 * unit * unit + w_error * w_error);
    dc_test_body_bounds b;
    b.position = static_cast<float>(std::max(0.01, sqrt3 * half_step(k_position)));
    b.orientation = static_cast<float>(std::max(0.0017453, 4.0 * std::asin(std::min(1.0, quaternion_error / 2.0))));
    b.linear = static_cast<float>(std::max(0.1, sqrt3 * half_step(k_position)));
    b.angular = static_cast<float>(sqrt3 * half_step(k_angular));
    return b;
}

dc_test_body& dc_test_body_registration()
{
    return g_registration;
}

bool dc_test_body_register(uint8_t type_id)
{
    dc_test_body& reg = g_registration;
    dc_type_init(&reg,
                 DC_TEST_BLOCK_POSITION | DC_TEST_BLOCK_ORIENTATION | DC_TEST_BLOCK_LINEAR | DC_TEST_BLOCK_ANGULAR);
    dc_define_block(&reg, DC_TEST_BLOCK_POSITION, offsetof(dc_test_body_state, position), sizeof(vector3));
    dc_define_block(&reg, DC_TEST_BLOCK_ORIENTATION, offsetof(dc_test_body_state, orientation), sizeof(quaternion));
    dc_define_block(&reg, DC_TEST_BLOCK_LINEAR, offsetof(dc_test_body_state, linear_velocity), sizeof(vector3));
    dc_define_block(&reg, DC_TEST_BLOCK_ANGULAR, offsetof(dc_test_body_state, angular_velocity), sizeof(vector3));
    dc_define_block(&reg, DC_TEST_BLOCK_FLAGS, offsetof(dc_test_body_state, flags), 1);
    dc_define_block(&reg, DC_TEST_BLOCK_HIT_POINTS, offsetof(dc_test_body_state, hit_points), 4);

    struct field_row {
        const char* name;
        uint32_t block;
        uint64_t offset;
        uint8_t priority;
        const dc_compressor* ladder[2];
    };
    const field_row rows[] = {
        {"data", DC_TEST_BLOCK_FLAGS, offsetof(dc_test_body_state, flags), 1, {&k_flags, nullptr}},
        {"position",
         DC_TEST_BLOCK_POSITION,
         offsetof(dc_test_body_state, position),
         2,
         {&k_position_delta, &k_position_raw}},
        {"orient", DC_TEST_BLOCK_ORIENTATION, offsetof(dc_test_body_state, orientation), 1, {&k_orientation, nullptr}},
        {"linear velocity",
         DC_TEST_BLOCK_LINEAR,
         offsetof(dc_test_body_state, linear_velocity),
         2,
         {&k_linear_delta, &k_linear_raw}},
        {"angular velocity",
         DC_TEST_BLOCK_ANGULAR,
         offsetof(dc_test_body_state, angular_velocity),
         2,
         {&k_angular_delta, &k_angular_raw}},
        {"hitpoints", DC_TEST_BLOCK_HIT_POINTS, offsetof(dc_test_body_state, hit_points), 2, {&k_hit_points, nullptr}},
    };
    for (const field_row& row : rows) {
        dc_field* const field = dc_add_field(&reg, row.name, row.block, row.offset, row.priority);
        if (field == nullptr) {
            return false;
        }
        for (const dc_compressor* c : row.ladder) {
            if (c != nullptr) {
                dc_field_add_compressor(field, c);
            }
        }
    }
    reg.priority_flags = DC_PRIORITY_DISTANCE | DC_PRIORITY_STARVATION;
    reg.update_interval_ms = 100;
    reg.object_keys = false;
    reg.refusing_takes = false;
    return dc_register_type(type_id, "test body", &reg, DC_BASELINE_LIMIT);
}

void dc_test_body_unregister()
{
    dc_unregister_type(g_registration.type_id);
}

dc_test_body_slot* dc_test_body_place(uint64_t handle, const dc_test_body_state& state)
{
    if (handle == 0 || handle > DC_TEST_BODY_COUNT) {
        return nullptr;
    }
    dc_test_body_slot& slot = g_bodies[handle - 1];
    slot.in_use = true;
    slot.state = state;
    return &slot;
}

dc_test_body_slot* dc_test_body_find(uint64_t handle)
{
    if (handle == 0 || handle > DC_TEST_BODY_COUNT || !g_bodies[handle - 1].in_use) {
        return nullptr;
    }
    return &g_bodies[handle - 1];
}

void dc_test_body_clear_all()
{
    std::memset(g_bodies, 0, sizeof(g_bodies));
}
