#include <cmath>

#include "lib/animlib/anim_clip.h"
#include "lib/animlib/anim_clip_decode.h"
#include "lib/animlib/anim_clip_format.h"
#include "lib/animlib/anim_rig_instance.h"
#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

const anim_clip* playable(int32_t clip)
{
    return anim_clip_is_playable(clip) ? anim_clip_from_index(clip) : nullptr;
}

// v turned by the unit quaternion q.
vector3 rotate(const quaternion& q, const vector3& v)
{
    const vector3 t{2.0f * (q.y * v.z - q.z * v.y), 2.0f * (q.z * v.x - q.x * v.z), 2.0f * (q.x * v.y - q.y * v.x)};
    return {v.x + q.w * t.x + (q.y * t.z - q.z * t.y), v.y + q.w * t.y + (q.z * t.x - q.x * t.z),
            v.z + q.w * t.z + (q.x * t.y - q.y * t.x)};
}

// v expressed in the frame that q turns to.
vector3 to_frame(const quaternion& q, const vector3& v)
{
    return rotate({-q.x, -q.y, -q.z, q.w}, v);
}

// Heading of a rotation: where it turns +z, measured about +y; +x when +z
// turns nearly vertical.
float heading_of(const quaternion& q)
{
    const vector3 f = rotate(q, {0.0f, 0.0f, 1.0f});
    float y = f.x;
    float x = f.z;
    if (std::fabs(std::fabs(f.y) - 1.0f) <= 1e-7f) {
        const vector3 r = rotate(q, {1.0f, 0.0f, 0.0f});
        y = -r.z;
        x = r.x;
    }
    if (std::fabs(y) <= 1e-10f && std::fabs(x) <= 1e-10f) {
        return 0.0f;
    }
    return atan2_poly(y, x);
}

int32_t clamp_tick(int32_t tick, int32_t duration)
{
    return tick < 0 ? 0 : (tick > duration ? duration : tick);
}

vector3 minus(const vector3& a, const vector3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float atan_poly(float u)
{
    const float u2 = u * u;
    const float u3 = u2 * u;
    const float u9 = u3 * u3 * u3;
    return u + u3 * (-0.33333147f + u2 * (0.19993551f + u2 * -0.142089f)) +
           u9 * (0.10656264f + u2 * (-0.07528964f + u2 * (0.042909615f + u2 * (-0.016165737f + u2 * 0.0028662258f))));
}

}  // namespace

float atan2_poly(float y, float x)
{
    if (std::fabs(x) <= 1e-20f) {
        return y < 0.0f ? -k_half_pi : k_half_pi;
    }
    const float u = y / x;
    float a = std::fabs(u) <= 1.0f ? atan_poly(u) : (u < 0.0f ? -k_half_pi : k_half_pi) - atan_poly(1.0f / u);
    if (x < 0.0f) {
        a += std::signbit(y) ? -k_pi : k_pi;
    }
    return a;
}

int32_t anim_clip_duration_ticks(int32_t clip)
{
    const anim_clip* const c = playable(clip);
    return c ? static_cast<int32_t>(get_le16(c->data + CLIP_AT_FRAME_COUNT) * CLIP_TICKS_PER_FRAME) : 0;
}

float anim_clip_length_seconds(int32_t clip)
{
    return static_cast<float>(anim_clip_duration_ticks(clip)) / static_cast<float>(CLIP_TICKS_PER_SECOND);
}

float anim_clip_duration(int32_t handle, int32_t clip)
{
    return anim_rig_instance_from_handle(handle) != nullptr ? anim_clip_length_seconds(clip) : 0.0f;
}

void anim_clip_blend_ticks(int32_t clip, int32_t* out_in, int32_t* out_out)
{
    const anim_clip* const c = playable(clip);
    // frames / 30 x 4,800, whole ticks.
    *out_in = c ? static_cast<int32_t>(c->data[CLIP_AT_BLEND_IN] * CLIP_TICKS_PER_FRAME) : 0;
    *out_out = c ? static_cast<int32_t>(c->data[CLIP_AT_BLEND_OUT] * CLIP_TICKS_PER_FRAME) : 0;
}

float anim_clip_blend_in_time(int32_t clip)
{
    int32_t in = 0;
    int32_t out = 0;
    anim_clip_blend_ticks(clip, &in, &out);
    return static_cast<float>(in) / static_cast<float>(CLIP_TICKS_PER_SECOND);
}

float anim_clip_blend_out_time(int32_t clip)
{
    int32_t in = 0;
    int32_t out = 0;
    anim_clip_blend_ticks(clip, &in, &out);
    return static_cast<float>(out) / static_cast<float>(CLIP_TICKS_PER_SECOND);
}

vector3 anim_clip_stored_motion(int32_t clip)
{
    const anim_clip* const c = playable(clip);
    if (c == nullptr) {
        return {0.0f, 0.0f, 0.0f};
    }
    const uint8_t* const t = c->data + CLIP_AT_ROOT_TRANSLATION;
    return {get_le_f32(t), get_le_f32(t + 4), get_le_f32(t + 8)};
}

bool anim_clip_moves(int32_t clip)
{
    const vector3 t = anim_clip_stored_motion(clip);
    return t.x * t.x + t.y * t.y + t.z * t.z > 0.2f;
}

float anim_clip_total_turn(int32_t clip)
{
    const anim_clip* const c = playable(clip);
    if (c == nullptr) {
        return 0.0f;
    }
    const uint8_t* const r = c->data + CLIP_AT_ROOT_ROTATION;
    return heading_of({get_le_f32(r), get_le_f32(r + 4), get_le_f32(r + 8), get_le_f32(r + 12)});
}

const uint8_t* anim_clip_curve_section(int32_t clip)
{
    const anim_clip* const c = playable(clip);
    return c && c->curve_table_offset != CLIP_OFFSET_NONE ? c->data + c->curve_table_offset : nullptr;
}

float anim_clip_curve_value(int32_t clip, int32_t curve, int32_t tick)
{
    const uint8_t* const table = anim_clip_curve_section(clip);
    if (table == nullptr || curve < 0 || static_cast<uint32_t>(curve) >= anim_clip_from_index(clip)->curve_count) {
        return 0.0f;
    }
    const anim_clip* const c = anim_clip_from_index(clip);
    const uint8_t* const record = c->data + get_le64(table + 8ull * static_cast<uint32_t>(curve));
    const uint32_t keys = get_le16(record + 4);
    const uint8_t* const values = record + CLIP_CURVE_RECORD_HEAD;
    return anim_curve_sample(keys, values, values + keys, (c->data[CLIP_AT_FLAGS] & CLIP_FLAG_DELTA) != 0, tick);
}

float anim_clip_root_weight(int32_t clip, int32_t tick)
{
    anim_clip_decode state{};
    if (!anim_clip_decode_header(clip, &state)) {
        return playable(clip) ? 1.0f : 0.0f;
    }
    if ((state.flags & CLIP_FLAG_WEIGHTS) == 0) {
        return 1.0f;
    }
    if (state.track_count == 0) {
        return 0.0f;
    }
    // The root track is track 0, whatever bone the map gives it.
    state.has_map = false;
    return anim_clip_bone_weight(clip, 0, tick, &state);
}

float anim_clip_heading_change(int32_t clip, int32_t tick_a, int32_t tick_b)
{
    const int32_t duration = anim_clip_duration_ticks(clip);
    const int32_t a = clamp_tick(tick_a, duration);
    const int32_t b = clamp_tick(tick_b, duration);
    anim_clip_decode state{};
    if (a == b || !anim_clip_decode_root(clip, &state) || state.rotation_count < 2) {
        return 0.0f;
    }
    quaternion ra = anim_clip_sample_rotation(&state, a);
    const quaternion rb = anim_clip_sample_rotation(&state, b);
    quaternion_conjugate(ra, &ra);
    // conj(R(a)) (x) R(b): the turn from a to b in the root's frame at a.
    quaternion q{};
    quaternion_multiply(&q, rb, ra);
    return heading_of(q);
}

void anim_clip_root_translation_between(int32_t clip, int32_t tick_a, int32_t tick_b, vector3* out_at_b,
                                        vector3* out_at_start)
{
    *out_at_b = {0.0f, 0.0f, 0.0f};
    *out_at_start = {0.0f, 0.0f, 0.0f};
    const int32_t duration = anim_clip_duration_ticks(clip);
    const int32_t a = clamp_tick(tick_a, duration);
    const int32_t b = clamp_tick(tick_b, duration);
    anim_clip_decode state{};
    if (a == b || !anim_clip_decode_root(clip, &state) || state.translation_count == 0) {
        return;
    }
    const vector3 d = minus(anim_clip_sample_translation(&state, b), anim_clip_sample_translation(&state, a));
    if (state.rotation_count == 0) {
        *out_at_b = d;
        *out_at_start = d;
        return;
    }
    *out_at_b = to_frame(anim_clip_sample_rotation(&state, b), d);
    *out_at_start = to_frame(anim_clip_sample_rotation(&state, 0), d);
}

vector3 anim_clip_root_delta(int32_t clip, int32_t tick_a, int32_t tick_b)
{
    anim_clip_decode state{};
    if (tick_a == tick_b || !anim_clip_decode_root(clip, &state) || state.translation_count == 0) {
        return {0.0f, 0.0f, 0.0f};
    }
    const vector3 d = minus(anim_clip_sample_translation(&state, tick_b), anim_clip_sample_translation(&state, tick_a));
    return to_frame(anim_clip_sample_rotation(&state, tick_a), d);
}

vector3 anim_clip_root_velocity(int32_t clip, int32_t tick_a, int32_t tick_b)
{
    if (tick_a == tick_b) {
        return {0.0f, 0.0f, 0.0f};
    }
    vector3 at_b{};
    vector3 at_start{};
    anim_clip_root_translation_between(clip, tick_a, tick_b, &at_b, &at_start);
    const float seconds =
        static_cast<float>(static_cast<int64_t>(tick_b) - tick_a) / static_cast<float>(CLIP_TICKS_PER_SECOND);
    return {at_b.x / seconds, at_b.y / seconds, at_b.z / seconds};
}

float anim_clip_motion_between(int32_t clip, float seconds_a, float seconds_b)
{
    return anim_clip_heading_change(clip, static_cast<int32_t>(seconds_a * CLIP_TICKS_PER_SECOND),
                                    static_cast<int32_t>(seconds_b * CLIP_TICKS_PER_SECOND));
}

vector3 anim_clip_translation_between(int32_t clip, float seconds_a, float seconds_b)
{
    vector3 at_b{};
    vector3 at_start{};
    anim_clip_root_translation_between(clip, static_cast<int32_t>(seconds_a * CLIP_TICKS_PER_SECOND),
                                       static_cast<int32_t>(seconds_b * CLIP_TICKS_PER_SECOND), &at_b, &at_start);
    return at_b;
}

vector3 anim_clip_average_velocity(int32_t clip, int32_t tick_a, int32_t tick_b)
{
    return anim_clip_root_velocity(clip, tick_a, tick_b);
}

vector3 anim_clip_root_motion(int32_t clip, int32_t tick_a, int32_t tick_b)
{
    if (tick_a == -1 && tick_b == -1) {
        return anim_clip_stored_motion(clip);
    }
    vector3 at_b{};
    vector3 at_start{};
    anim_clip_root_translation_between(clip, tick_a == -1 ? 0 : tick_a,
                                       tick_b == -1 ? anim_clip_duration_ticks(clip) : tick_b, &at_b, &at_start);
    return at_start;
}
