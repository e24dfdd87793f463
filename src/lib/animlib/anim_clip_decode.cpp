#include "lib/animlib/anim_clip_decode.h"

#include <cmath>

#include "lib/animlib/anim_clip_format.h"
#include "lib/animlib/anim_clip_layout.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

bool delta_coded(const anim_clip_decode* s)
{
    return (s->flags & CLIP_FLAG_DELTA) != 0;
}

// Weights and key streams of one section (the track section or the root
// section) for `tracks` tracks.
void start_section(anim_clip_decode* s, const anim_clip& c, uint32_t at, int32_t tracks, bool root_only)
{
    s->data = c.data;
    s->size = c.data_size;
    s->root_only = root_only;
    s->flags = c.data[CLIP_AT_FLAGS] & (CLIP_FLAG_PACKED | CLIP_FLAG_CARRIED | CLIP_FLAG_DELTA | CLIP_FLAG_WIDE |
                                        CLIP_FLAG_WEIGHTS | CLIP_FLAG_COUNTS16);
    s->track_count = tracks;
    s->tracks_passed = 0;
    s->stream = at;
    s->weight_counts = s->weight_values = s->weight_frames = CLIP_OFFSET_NONE;
    if ((s->flags & CLIP_FLAG_WEIGHTS) != 0) {
        clip_weight_layout w{};
        clip_walk_weights(c.data, c.data_size, s->flags, at, static_cast<uint32_t>(tracks), &w);
        s->weight_counts = w.counts;
        s->weight_values = w.values;
        s->weight_frames = w.frames;
        s->stream = w.end;
    }
    s->rotation_count = s->translation_count = 0;
}

clip_frames rotation_frames(const anim_clip_decode* s)
{
    if ((s->flags & CLIP_FLAG_PACKED) != 0) {
        return {s->data + s->rotation_keys + 2, CLIP_KEY_SIZE, 0x3F};
    }
    return {s->data + s->rotation_frames, 1, 0xFF};
}

int32_t signed6(uint32_t bits)
{
    return static_cast<int32_t>(bits & 0x3F) - ((bits & 0x20) != 0 ? 64 : 0);
}

// The stored residuals of key k: three signed bytes, or three signed 6-bit
// fields of a packed key scaled to the byte's range.
void residuals(const anim_clip_decode* s, uint32_t k, int32_t out[3])
{
    const uint8_t* const key = s->data + s->rotation_keys + static_cast<uint64_t>(k) * CLIP_KEY_SIZE;
    if ((s->flags & CLIP_FLAG_PACKED) != 0) {
        out[0] = signed6(key[0] >> 2) * 4;
        out[1] = signed6(((key[0] & 0x03u) << 4) | (key[1] >> 4)) * 4;
        out[2] = signed6(((key[1] & 0x0Fu) << 2) | (key[2] >> 6)) * 4;
    } else {
        for (int c = 0; c < 3; ++c) {
            out[c] = static_cast<int8_t>(key[c]);
        }
    }
}

quaternion rotation_key(const anim_clip_decode* s, uint32_t k)
{
    const clip_frames frames = rotation_frames(s);
    const bool delta = delta_coded(s);
    // The block holding key k, and the first key of the next block.
    const uint8_t* header = s->data + s->rotation_headers;
    uint32_t first = 0;
    for (;;) {
        const uint32_t keys = (header[3] & 0x3Fu) + 1;
        if (k < first + keys) {
            break;
        }
        first += keys;
        header += CLIP_ROTATION_HEADER_SIZE;
    }
    const uint32_t next_first = first + (header[3] & 0x3Fu) + 1;
    const bool ramp = next_first < s->rotation_count;
    int32_t f = 0;
    int32_t h = 1;
    if (ramp && !delta) {
        f = frames.stored(k) - frames.stored(first);
        h = frames.stored(next_first) - frames.stored(first);
    } else if (ramp) {
        // Frames since the block's first key are the deltas after it: one
        // walk gives both distances.
        h = 0;
        for (uint32_t i = first + 1; i <= next_first; ++i) {
            h += frames.stored(i);
            f = i == k ? h : f;
        }
    }
    int32_t r[3];
    residuals(s, k, r);
    float stored[3];
    float sum = 0.0f;
    for (int c = 0; c < 3; ++c) {
        const int32_t base = signed6(header[c]);
        const int32_t scale = CLIP_SCALES[header[c] >> 6];
        const int32_t ramp_c = ramp ? (signed6(header[CLIP_ROTATION_HEADER_SIZE + c]) - base) * 256 * f / h : 0;
        const int16_t v = static_cast<int16_t>(base * 256 + ramp_c + scale * r[c]);
        stored[c] = static_cast<float>(v) * CLIP_ROTATION_UNIT;
        sum += stored[c] * stored[c];
    }
    const uint32_t dropped = header[3] >> 6;
    float q[4];
    for (uint32_t i = 0, c = 0; i < 4; ++i) {
        q[i] = i == dropped ? std::sqrt(std::fmax(0.0f, 1.0f - sum)) : stored[c++];
    }
    return {q[0], q[1], q[2], q[3]};
}

vector3 translation_key(const anim_clip_decode* s, uint32_t k)
{
    const bool wide = (s->flags & CLIP_FLAG_WIDE) != 0;
    const uint32_t block_size = wide ? CLIP_WIDE_BLOCK_SIZE : CLIP_NARROW_BLOCK_SIZE;
    const uint8_t* block = s->data + s->translation_blocks;
    uint64_t first = 0;
    for (uint32_t b = 0; b + 1 < s->translation_block_count; ++b, block += block_size) {
        const uint64_t keys = wide ? get_le32(block) : get_le16(block);
        if (k < first + keys) {
            break;
        }
        first += keys;
    }
    float base[3];
    for (int c = 0; c < 3; ++c) {
        base[c] = wide ? static_cast<float>(static_cast<int32_t>(get_le32(block + 4 + 4 * c)))
                       : static_cast<float>(static_cast<int16_t>(get_le16(block + 2 + 2 * c)));
    }
    const uint8_t* const key = s->data + s->translation_keys + static_cast<uint64_t>(k) * CLIP_KEY_SIZE;
    return {base[0] * CLIP_BASE_UNIT + static_cast<float>(static_cast<int8_t>(key[0])) * CLIP_RESIDUAL_UNIT,
            base[1] * CLIP_BASE_UNIT + static_cast<float>(static_cast<int8_t>(key[1])) * CLIP_RESIDUAL_UNIT,
            base[2] * CLIP_BASE_UNIT + static_cast<float>(static_cast<int8_t>(key[2])) * CLIP_RESIDUAL_UNIT};
}

float weight_curve(const anim_clip_decode* s, uint32_t track, int32_t tick)
{
    const bool wide = (s->flags & CLIP_FLAG_COUNTS16) != 0;
    uint32_t first = 0;
    for (uint32_t i = 0; i < track; ++i) {
        first += wide ? get_le16(s->data + s->weight_counts + 2 * i) : s->data[s->weight_counts + i];
    }
    const uint32_t count = wide ? get_le16(s->data + s->weight_counts + 2 * track) : s->data[s->weight_counts + track];
    const uint8_t* const values = s->data + s->weight_values + 4ull * first;
    if (count == 0) {
        return 1.0f;
    }
    if (count == 1) {
        return get_le_f32(values);
    }
    const clip_key_pair p = clip_find_keys({s->data + s->weight_frames + first, 1, 0xFF}, count, delta_coded(s), tick);
    const float a = get_le_f32(values + 4ull * p.lo);
    const float value = p.hi == p.lo ? a : a + (get_le_f32(values + 4ull * p.hi) - a) * p.u;
    return value > 1.01f ? 1.0f : value;
}

}  // namespace

bool anim_clip_decode_header(int32_t clip, anim_clip_decode* state)
{
    if (!anim_clip_is_playable(clip)) {
        return false;
    }
    const anim_clip& c = *anim_clip_from_index(clip);
    if (c.track_offset == CLIP_OFFSET_NONE) {
        return false;
    }
    const int32_t tracks = c.data[CLIP_AT_TRACK_COUNT];
    start_section(state, c, c.track_offset, tracks, false);
    state->has_map = c.map_offset != CLIP_OFFSET_NONE;
    state->map_size = c.data[CLIP_AT_MAP_SIZE];
    for (uint8_t& entry : state->bone_to_track) {
        entry = CLIP_NO_BONE;
    }
    if (state->has_map) {
        for (int32_t t = 0; t < tracks; ++t) {
            const uint8_t bone = c.data[c.map_offset + static_cast<uint32_t>(t)];
            if (bone != CLIP_NO_BONE) {
                state->bone_to_track[bone] = static_cast<uint8_t>(t);
            }
        }
    }
    return true;
}

bool anim_clip_decode_root(int32_t clip, anim_clip_decode* state)
{
    if (!anim_clip_is_playable(clip)) {
        return false;
    }
    const anim_clip& c = *anim_clip_from_index(clip);
    if (c.root_offset == CLIP_OFFSET_NONE) {
        return false;
    }
    start_section(state, c, c.root_offset, 1, true);
    state->has_map = false;
    state->map_size = 0;
    return anim_clip_next_track(state);
}

bool anim_clip_next_track(anim_clip_decode* state)
{
    if (state->tracks_passed >= state->track_count) {
        return false;
    }
    clip_track_layout t{};
    clip_walk_track(state->data, state->size, state->flags, state->stream, &t);
    state->rotation_count = t.rotation_count;
    state->translation_count = t.translation_count;
    state->rotation_headers = t.rotation_headers;
    state->rotation_keys = t.rotation_keys;
    state->rotation_frames = t.rotation_frames;
    state->translation_blocks = t.translation_blocks;
    state->translation_block_count = t.translation_block_count;
    state->translation_keys = t.translation_keys;
    state->translation_frames = t.translation_frames;
    state->stream = t.end;
    ++state->tracks_passed;
    return true;
}

quaternion anim_clip_sample_rotation(const anim_clip_decode* state, int32_t tick)
{
    if (state->rotation_count == 0) {
        return {0.0f, 0.0f, 0.0f, 1.0f};
    }
    const clip_key_pair p = clip_find_keys(rotation_frames(state), state->rotation_count, delta_coded(state), tick);
    const quaternion q0 = rotation_key(state, p.lo);
    if (p.hi == p.lo) {
        return q0;
    }
    quaternion q1 = rotation_key(state, p.hi);
    float d = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    if (d < 0.0f) {
        // The shorter arc.
        q1 = {-q1.x, -q1.y, -q1.z, -q1.w};
        d = -d;
    }
    float w0 = 1.0f - p.u;
    float w1 = p.u;
    if (1.0f - d > 0.05f) {
        const float angle = std::acos(d);
        const float inv_sin = 1.0f / std::sin(angle);
        w0 = std::sin((1.0f - p.u) * angle) * inv_sin;
        w1 = std::sin(p.u * angle) * inv_sin;
    }
    return {q0.x * w0 + q1.x * w1, q0.y * w0 + q1.y * w1, q0.z * w0 + q1.z * w1, q0.w * w0 + q1.w * w1};
}

vector3 anim_clip_sample_translation(const anim_clip_decode* state, int32_t tick)
{
    if (state->translation_count == 0) {
        return {0.0f, 0.0f, 0.0f};
    }
    const clip_frames frames{state->data + state->translation_frames, 1, 0xFF};
    const clip_key_pair p = clip_find_keys(frames, state->translation_count, delta_coded(state), tick);
    const vector3 a = translation_key(state, p.lo);
    if (p.hi == p.lo) {
        return a;
    }
    const vector3 b = translation_key(state, p.hi);
    return {a.x + (b.x - a.x) * p.u, a.y + (b.y - a.y) * p.u, a.z + (b.z - a.z) * p.u};
}

float anim_clip_bone_weight(int32_t clip, int32_t bone, int32_t tick, const anim_clip_decode* state)
{
    if (!anim_clip_is_playable(clip) || bone < 0) {
        return 0.0f;
    }
    int32_t track = bone;
    if (!state->root_only && state->has_map) {
        track = bone < state->map_size ? state->bone_to_track[bone] : CLIP_NO_BONE;
        if (track == CLIP_NO_BONE) {
            return 0.0f;
        }
    }
    if (track >= state->track_count) {
        return 0.0f;
    }
    if ((state->flags & CLIP_FLAG_WEIGHTS) == 0) {
        return 1.0f;
    }
    return weight_curve(state, static_cast<uint32_t>(track), tick);
}

float anim_curve_sample(uint32_t key_count, const uint8_t* values, const uint8_t* frames, bool delta, int32_t tick)
{
    if (key_count == 0) {
        return 1.0f;
    }
    if (key_count == 1) {
        return static_cast<float>(values[0]) / 255.0f;
    }
    const clip_key_pair p = clip_find_keys({frames, 1, 0xFF}, key_count, delta, tick);
    const float a = static_cast<float>(values[p.lo]) / 255.0f;
    const float value = p.hi == p.lo ? a : a + (static_cast<float>(values[p.hi]) / 255.0f - a) * p.u;
    return value > 1.01f ? 1.0f : value;
}
