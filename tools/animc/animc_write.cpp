#include <algorithm>
#include <cmath>
#include <cstring>

#include "animc/animc.h"
#include "lib/animlib/anim_clip_format.h"
#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

constexpr size_t k_name_max = 63;

struct coding {
    bool packed;
    bool delta;
    bool wide;
    bool counts16;
    bool weights;
};

// ---- output buffer ----

struct writer {
    std::vector<uint8_t> bytes;

    size_t at() const { return bytes.size(); }
    void pad(size_t alignment) { bytes.resize((bytes.size() + alignment - 1) / alignment * alignment, 0); }
    void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v)
    {
        bytes.resize(bytes.size() + 2);
        put_le16(bytes.data() + bytes.size() - 2, static_cast<uint16_t>(v));
    }
    void u32(uint32_t v)
    {
        bytes.resize(bytes.size() + 4);
        put_le32(bytes.data() + bytes.size() - 4, v);
    }
    void f32(float v)
    {
        bytes.resize(bytes.size() + 4);
        put_le_f32(bytes.data() + bytes.size() - 4, v);
    }
};

// ---- frames ----

// Stored frame values of a key list: absolute, or frames since the key before.
template <class K>
std::vector<int32_t> stored_frames(const std::vector<K>& keys, bool delta)
{
    std::vector<int32_t> out;
    int32_t previous = 0;
    for (const K& k : keys) {
        out.push_back(delta ? k.frame - previous : k.frame);
        previous = k.frame;
    }
    return out;
}

template <class K>
int32_t largest_stored(const std::vector<K>& keys, bool delta)
{
    int32_t largest = 0;
    for (const int32_t f : stored_frames(keys, delta)) {
        largest = std::max(largest, f);
    }
    return largest;
}

// ---- rotations ----

struct quantised {
    int32_t dropped;
    int32_t base[3];  // -32..31, in 256 units
};

float component(const quaternion& q, int32_t i)
{
    const float c[4] = {q.x, q.y, q.z, q.w};
    return c[i];
}

// The bases of a block starting at key q: its largest component is dropped
// (made non-negative), the others' bases are their values / 256 units.
quantised block_bases(const quaternion& q)
{
    quantised out{0, {0, 0, 0}};
    for (int32_t i = 1; i < 4; ++i) {
        if (std::fabs(component(q, i)) > std::fabs(component(q, out.dropped))) {
            out.dropped = i;
        }
    }
    const float sign = component(q, out.dropped) < 0.0f ? -1.0f : 1.0f;
    for (int32_t i = 0, c = 0; i < 4; ++i) {
        if (i != out.dropped) {
            const long b = std::lround(sign * component(q, i) / CLIP_ROTATION_UNIT / 256.0f);
            out.base[c++] = static_cast<int32_t>(std::clamp(b, -32L, 31L));
        }
    }
    return out;
}

struct rotation_stream {
    std::vector<uint8_t> headers;
    std::vector<uint8_t> keys;
};

// Encodes keys [s, e) as one block; false when a residual does not fit at
// the largest scale.
bool encode_block(const std::vector<animc_rotation_key>& keys, size_t s, size_t e, const std::vector<int32_t>& frames,
                  bool packed, rotation_stream* out)
{
    const quantised q = block_bases(keys[s].q);
    const bool ramp = e < keys.size();
    const quantised next = ramp ? block_bases(keys[e].q) : q;
    const int32_t h = ramp ? keys[e].frame - keys[s].frame : 1;
    const int32_t unit = packed ? 4 : 1;
    const int32_t limit = packed ? 31 : 127;
    // The needed residual of each key and component, in units.
    std::vector<int32_t> need((e - s) * 3);
    for (size_t k = s; k < e; ++k) {
        const float sign = component(keys[k].q, q.dropped) < 0.0f ? -1.0f : 1.0f;
        const int32_t f = keys[k].frame - keys[s].frame;
        for (int32_t i = 0, c = 0; i < 4; ++i) {
            if (i == q.dropped) {
                continue;
            }
            const int32_t v = static_cast<int32_t>(std::lround(sign * component(keys[k].q, i) / CLIP_ROTATION_UNIT));
            const int32_t r = ramp ? (next.base[c] - q.base[c]) * 256 * f / h : 0;
            need[(k - s) * 3 + static_cast<size_t>(c)] = v - q.base[c] * 256 - r;
            ++c;
        }
    }
    int32_t code[3];
    for (int32_t c = 0; c < 3; ++c) {
        code[c] = -1;
        for (int32_t sc = 0; sc < 4 && code[c] < 0; ++sc) {
            bool fits = true;
            for (size_t k = 0; k < e - s && fits; ++k) {
                const long r = std::lround(static_cast<float>(need[k * 3 + static_cast<size_t>(c)]) /
                                           static_cast<float>(CLIP_SCALES[sc] * unit));
                fits = r >= -limit - 1 && r <= limit;
            }
            code[c] = fits ? sc : -1;
        }
        if (code[c] < 0) {
            return false;
        }
    }
    for (int32_t c = 0; c < 3; ++c) {
        out->headers.push_back(static_cast<uint8_t>((code[c] << 6) | (q.base[c] & 0x3F)));
    }
    out->headers.push_back(static_cast<uint8_t>((q.dropped << 6) | static_cast<int32_t>(e - s - 1)));
    for (size_t k = 0; k < e - s; ++k) {
        int32_t r[3];
        for (int32_t c = 0; c < 3; ++c) {
            r[c] = static_cast<int32_t>(std::lround(static_cast<float>(need[k * 3 + static_cast<size_t>(c)]) /
                                                    static_cast<float>(CLIP_SCALES[code[c]] * unit)));
        }
        if (packed) {
            const uint32_t a = static_cast<uint32_t>(r[0]) & 0x3F;
            const uint32_t b = static_cast<uint32_t>(r[1]) & 0x3F;
            const uint32_t d = static_cast<uint32_t>(r[2]) & 0x3F;
            out->keys.push_back(static_cast<uint8_t>((a << 2) | (b >> 4)));
            out->keys.push_back(static_cast<uint8_t>(((b & 0x0F) << 4) | (d >> 2)));
            out->keys.push_back(static_cast<uint8_t>(((d & 0x03) << 6) | static_cast<uint32_t>(frames[s + k])));
        } else {
            for (const int32_t v : r) {
                out->keys.push_back(static_cast<uint8_t>(static_cast<int8_t>(v)));
            }
        }
    }
    return true;
}

rotation_stream encode_rotations(const std::vector<animc_rotation_key>& keys, const std::vector<int32_t>& frames,
                                 bool packed)
{
    rotation_stream out;
    for (size_t s = 0; s < keys.size();) {
        // The longest block that holds its keys; a single key always does.
        size_t e = std::min(keys.size(), s + CLIP_ROTATION_BLOCK_MAX);
        while (e > s + 1 && !encode_block(keys, s, e, frames, packed, &out)) {
            --e;
        }
        if (e == s + 1) {
            encode_block(keys, s, e, frames, packed, &out);
        }
        s = e;
    }
    return out;
}

// ---- translations ----

struct translation_block {
    int64_t count;
    int64_t base[3];
};

std::vector<translation_block> translation_blocks(const std::vector<animc_translation_key>& keys, bool wide,
                                                  std::vector<int8_t>* residuals)
{
    std::vector<translation_block> blocks;
    const int64_t most = wide ? 0x7FFFFFFF : 0xFFFF;
    for (const animc_translation_key& k : keys) {
        const float p[3] = {k.t.x, k.t.y, k.t.z};
        long r[3] = {0, 0, 0};
        bool fits = !blocks.empty() && blocks.back().count < most;
        for (int c = 0; c < 3 && fits; ++c) {
            const float base = static_cast<float>(blocks.back().base[c]) * CLIP_BASE_UNIT;
            r[c] = std::lround((p[c] - base) / CLIP_RESIDUAL_UNIT);
            fits = r[c] >= -128 && r[c] <= 127;
        }
        if (!fits) {
            translation_block b{0,
                                {std::llround(p[0] * 64.0f), std::llround(p[1] * 64.0f), std::llround(p[2] * 64.0f)}};
            for (int c = 0; c < 3; ++c) {
                r[c] = std::lround((p[c] - static_cast<float>(b.base[c]) * CLIP_BASE_UNIT) / CLIP_RESIDUAL_UNIT);
            }
            blocks.push_back(b);
        }
        ++blocks.back().count;
        for (const long v : r) {
            residuals->push_back(static_cast<int8_t>(v));
        }
    }
    return blocks;
}

bool bases_fit(const std::vector<animc_translation_key>& keys, int64_t limit)
{
    for (const animc_translation_key& k : keys) {
        for (const float v : {k.t.x, k.t.y, k.t.z}) {
            const long long b = std::llround(v * 64.0f);
            if (b < -limit - 1 || b > limit) {
                return false;
            }
        }
    }
    return true;
}

// ---- checks and coding ----

bool finite(float v)
{
    return std::isfinite(v);
}

template <class K>
bool frames_rise(const std::vector<K>& keys, int32_t frame_count)
{
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].frame < 0 || keys[i].frame > frame_count || (i > 0 && keys[i].frame <= keys[i - 1].frame)) {
            return false;
        }
    }
    return true;
}

bool fail(std::string* error, const std::string& what)
{
    *error = what;
    return false;
}

bool check(const animc_clip& clip, std::vector<uint8_t>* bones, std::string* error)
{
    if (clip.name.empty() || clip.name.size() > k_name_max) {
        return fail(error, "clip name \"" + clip.name + "\" is empty or has 64 or more characters");
    }
    if (clip.frames < 1 || clip.frames > 0xFFFF || clip.blend_in < 0 || clip.blend_in > 255 || clip.blend_out < 0 ||
        clip.blend_out > 255) {
        return fail(error, "frame count or blend lengths out of range");
    }
    if (clip.tracks.size() > static_cast<size_t>(CLIP_MAX_BONES) ||
        clip.rig_bones.size() > static_cast<size_t>(CLIP_MAX_BONES)) {
        return fail(error, "more than 128 tracks or bones");
    }
    for (size_t t = 0; t < clip.tracks.size(); ++t) {
        const animc_track& track = clip.tracks[t];
        size_t bone = 0;
        while (bone < clip.rig_bones.size() && clip.rig_bones[bone] != track.bone) {
            ++bone;
        }
        if (bone == clip.rig_bones.size()) {
            return fail(error, "unknown bone \"" + track.bone + "\"");
        }
        if (std::find(bones->begin(), bones->end(), bone) != bones->end()) {
            return fail(error, "a second track for bone \"" + track.bone + "\"");
        }
        if (bone == 0 && t != 0) {
            return fail(error, "the root bone's track is not the first");
        }
        if (!clip.map && bone != t) {
            return fail(error,
                        "without a map track " + std::to_string(t) + " must drive rig bone " + std::to_string(t));
        }
        bones->push_back(static_cast<uint8_t>(bone));
        if (!frames_rise(track.rotations, clip.frames) || !frames_rise(track.translations, clip.frames) ||
            !frames_rise(track.weights, clip.frames)) {
            return fail(error, "key frames of bone \"" + track.bone + "\" do not rise within the frame count");
        }
        if (track.rotations.size() > 0xFFFF || track.translations.size() > 0xFFFF) {
            return fail(error, "more than 65535 keys of a kind on bone \"" + track.bone + "\"");
        }
        for (const animc_rotation_key& k : track.rotations) {
            if (!finite(k.q.x) || !finite(k.q.y) || !finite(k.q.z) || !finite(k.q.w) ||
                k.q.x * k.q.x + k.q.y * k.q.y + k.q.z * k.q.z + k.q.w * k.q.w < 1e-12f) {
                return fail(error, "a non-finite or zero rotation on bone \"" + track.bone + "\"");
            }
        }
        for (const animc_translation_key& k : track.translations) {
            if (!finite(k.t.x) || !finite(k.t.y) || !finite(k.t.z)) {
                return fail(error, "a non-finite translation on bone \"" + track.bone + "\"");
            }
        }
        for (const animc_value_key& k : track.weights) {
            if (!finite(k.value)) {
                return fail(error, "a non-finite weight on bone \"" + track.bone + "\"");
            }
        }
    }
    for (const animc_curve& c : clip.curves) {
        if (!frames_rise(c.keys, clip.frames) || c.keys.size() > 255) {
            return fail(error, "curve " + std::to_string(c.id) + " key frames do not rise within the frame count");
        }
        for (const animc_value_key& k : c.keys) {
            if (!finite(k.value) || k.value < 0.0f || k.value > 1.0f) {
                return fail(error, "curve " + std::to_string(c.id) + " has a value outside 0..1");
            }
        }
    }
    return true;
}

// The largest stored frame of every kind of key under a frame coding.
int32_t largest_frame(const animc_clip& clip, bool delta, bool rotations_only)
{
    int32_t largest = 0;
    for (const animc_track& t : clip.tracks) {
        largest = std::max(largest, largest_stored(t.rotations, delta));
        if (!rotations_only) {
            largest = std::max({largest, largest_stored(t.translations, delta), largest_stored(t.weights, delta)});
        }
    }
    if (!rotations_only) {
        for (const animc_curve& c : clip.curves) {
            largest = std::max(largest, largest_stored(c.keys, delta));
        }
    }
    return largest;
}

bool choose(const animc_clip& clip, coding* out, std::string* error)
{
    coding c{};
    c.delta = clip.coding.delta >= 0 ? clip.coding.delta == 1 : largest_frame(clip, false, false) > 255;
    if (largest_frame(clip, c.delta, false) > 255) {
        return fail(error,
                    c.delta ? "a key more than 255 frames after the one before" : "absolute key frames above 255");
    }
    const bool packable = largest_frame(clip, c.delta, true) <= 63;
    c.packed = clip.coding.packed >= 0 ? clip.coding.packed == 1 : packable;
    if (c.packed && !packable) {
        return fail(error, "packed keys with a frame value above 63");
    }
    bool narrow = true;
    size_t most = 0;
    size_t curved = 0;
    for (const animc_track& t : clip.tracks) {
        narrow = narrow && bases_fit(t.translations, 0x7FFF);
        if (!bases_fit(t.translations, 0x7FFFFFFF)) {
            return fail(error, "a translation outside the wide bases");
        }
        most = std::max({most, t.rotations.size(), t.translations.size(), t.weights.size()});
        curved += t.weights.size() >= 2 ? 1 : 0;
        c.weights = c.weights || !t.weights.empty();
    }
    c.wide = clip.coding.wide >= 0 ? clip.coding.wide == 1 : !narrow;
    if (!c.wide && !narrow) {
        return fail(error, "narrow translation blocks with a base outside 16 bits");
    }
    c.counts16 = clip.coding.counts16 >= 0 ? clip.coding.counts16 == 1 : most > 255;
    if (!c.counts16 && most > 255) {
        return fail(error, "8-bit counts with more than 255 keys");
    }
    if (c.counts16 && curved > 0) {
        return fail(error, "16-bit counts with a track of two or more weight keys");
    }
    *out = c;
    return true;
}

uint8_t flags_of(const coding& c, bool curves)
{
    return static_cast<uint8_t>((c.packed ? CLIP_FLAG_PACKED : 0) | (c.delta ? CLIP_FLAG_DELTA : 0) |
                                (curves ? CLIP_FLAG_CURVES : 0) | (c.wide ? CLIP_FLAG_WIDE : 0) |
                                (c.weights ? CLIP_FLAG_WEIGHTS : 0) | (c.counts16 ? CLIP_FLAG_COUNTS16 : 0));
}

// ---- sections ----

void write_weights(writer* w, const std::vector<const animc_track*>& tracks, const coding& c)
{
    for (const animc_track* t : tracks) {
        c.counts16 ? w->u16(static_cast<uint32_t>(t->weights.size())) : w->u8(static_cast<uint32_t>(t->weights.size()));
    }
    w->pad(CLIP_SECTION_ALIGN);
    for (const animc_track* t : tracks) {
        for (const animc_value_key& k : t->weights) {
            w->f32(k.value);
        }
    }
    w->pad(CLIP_SECTION_ALIGN);
    for (const animc_track* t : tracks) {
        for (const int32_t f : stored_frames(t->weights, c.delta)) {
            // With 16-bit counts two bytes are reserved per key.
            c.counts16 ? w->u16(static_cast<uint32_t>(f)) : w->u8(static_cast<uint32_t>(f));
        }
    }
    w->pad(CLIP_SECTION_ALIGN);
}

void write_stream(writer* w, const animc_track& t, const coding& c)
{
    if (c.counts16) {
        w->pad(2);
        w->u16(static_cast<uint32_t>(t.rotations.size()));
        w->u16(static_cast<uint32_t>(t.translations.size()));
    } else {
        w->u8(static_cast<uint32_t>(t.rotations.size()));
        w->u8(static_cast<uint32_t>(t.translations.size()));
    }
    std::vector<animc_rotation_key> rotations = t.rotations;
    for (animc_rotation_key& k : rotations) {
        quaternion_normalize(&k.q);
    }
    const std::vector<int32_t> rotation_frames = stored_frames(rotations, c.delta);
    const rotation_stream r = encode_rotations(rotations, rotation_frames, c.packed);
    w->bytes.insert(w->bytes.end(), r.headers.begin(), r.headers.end());
    w->bytes.insert(w->bytes.end(), r.keys.begin(), r.keys.end());
    if (!c.packed) {
        for (const int32_t f : rotation_frames) {
            w->u8(static_cast<uint32_t>(f));
        }
    }
    w->pad(c.wide ? 4 : 2);
    std::vector<int8_t> residuals;
    for (const translation_block& b : translation_blocks(t.translations, c.wide, &residuals)) {
        if (c.wide) {
            w->u32(static_cast<uint32_t>(b.count));
            for (const int64_t v : b.base) {
                w->u32(static_cast<uint32_t>(static_cast<int32_t>(v)));
            }
        } else {
            w->u16(static_cast<uint32_t>(b.count));
            for (const int64_t v : b.base) {
                w->u16(static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(v))));
            }
        }
    }
    for (const int8_t v : residuals) {
        w->u8(static_cast<uint8_t>(v));
    }
    for (const int32_t f : stored_frames(t.translations, c.delta)) {
        w->u8(static_cast<uint32_t>(f));
    }
}

// ---- whole-clip root motion, from the source keys ----

quaternion rotation_at(const std::vector<animc_rotation_key>& keys, int32_t frame)
{
    if (keys.empty()) {
        return {0.0f, 0.0f, 0.0f, 1.0f};
    }
    size_t i = 0;
    while (i + 1 < keys.size() && keys[i + 1].frame <= frame) {
        ++i;
    }
    quaternion a = keys[i].q;
    quaternion_normalize(&a);
    if (i + 1 >= keys.size() || keys[i].frame >= frame) {
        return a;
    }
    quaternion b = keys[i + 1].q;
    quaternion_normalize(&b);
    quaternion out{};
    quaternion_slerp(&out, a, b,
                     static_cast<float>(frame - keys[i].frame) / static_cast<float>(keys[i + 1].frame - keys[i].frame));
    quaternion_normalize(&out);
    return out;
}

vector3 translation_at(const std::vector<animc_translation_key>& keys, int32_t frame)
{
    if (keys.empty()) {
        return {0.0f, 0.0f, 0.0f};
    }
    size_t i = 0;
    while (i + 1 < keys.size() && keys[i + 1].frame <= frame) {
        ++i;
    }
    if (i + 1 >= keys.size() || keys[i].frame >= frame) {
        return keys[i].t;
    }
    const float u = static_cast<float>(frame - keys[i].frame) / static_cast<float>(keys[i + 1].frame - keys[i].frame);
    const vector3 a = keys[i].t;
    const vector3 b = keys[i + 1].t;
    return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u};
}

void write_root_motion(writer* w, const animc_clip& clip)
{
    quaternion turn{0.0f, 0.0f, 0.0f, 1.0f};
    vector3 move{0.0f, 0.0f, 0.0f};
    if (!clip.tracks.empty()) {
        const animc_track& root = clip.tracks[0];
        quaternion start = rotation_at(root.rotations, 0);
        const quaternion end = rotation_at(root.rotations, clip.frames);
        quaternion_conjugate(start, &start);
        quaternion_multiply(&turn, end, start);  // conj(R(0)) (x) R(end)
        const vector3 a = translation_at(root.translations, 0);
        const vector3 b = translation_at(root.translations, clip.frames);
        const vector3 d{b.x - a.x, b.y - a.y, b.z - a.z};
        // d in the root's frame at frame 0: turned by conj(R(0)).
        const quaternion& q = start;
        const vector3 t{2.0f * (q.y * d.z - q.z * d.y), 2.0f * (q.z * d.x - q.x * d.z), 2.0f * (q.x * d.y - q.y * d.x)};
        move = {d.x + q.w * t.x + (q.y * t.z - q.z * t.y), d.y + q.w * t.y + (q.z * t.x - q.x * t.z),
                d.z + q.w * t.z + (q.x * t.y - q.y * t.x)};
    }
    uint8_t* const at = w->bytes.data();
    put_le_f32(at + CLIP_AT_ROOT_ROTATION, turn.x);
    put_le_f32(at + CLIP_AT_ROOT_ROTATION + 4, turn.y);
    put_le_f32(at + CLIP_AT_ROOT_ROTATION + 8, turn.z);
    put_le_f32(at + CLIP_AT_ROOT_ROTATION + 12, turn.w);
    put_le_f32(at + CLIP_AT_ROOT_TRANSLATION, move.x);
    put_le_f32(at + CLIP_AT_ROOT_TRANSLATION + 4, move.y);
    put_le_f32(at + CLIP_AT_ROOT_TRANSLATION + 8, move.z);
}

void put_offset(writer* w, uint32_t field, size_t offset)
{
    put_le32(w->bytes.data() + field, static_cast<uint32_t>(offset));
    put_le32(w->bytes.data() + field + 4, 0);
}

}  // namespace

bool animc_flags(const animc_clip& clip, uint8_t* out, std::string* error)
{
    std::vector<uint8_t> bones;
    coding c{};
    if (!check(clip, &bones, error) || !choose(clip, &c, error)) {
        return false;
    }
    *out = flags_of(c, !clip.curves.empty());
    return true;
}

bool animc_write(const animc_clip& clip, std::vector<uint8_t>* out, std::string* error)
{
    std::vector<uint8_t> bones;
    coding c{};
    if (!check(clip, &bones, error) || !choose(clip, &c, error)) {
        return false;
    }
    writer w;
    w.bytes.resize(CLIP_HEADER_SIZE, 0);
    w.bytes[CLIP_AT_VERSION] = CLIP_VERSION;
    w.bytes[CLIP_AT_FLAGS] = flags_of(c, !clip.curves.empty());
    put_le16(w.bytes.data() + CLIP_AT_FRAME_COUNT, static_cast<uint16_t>(clip.frames));
    w.bytes[CLIP_AT_BLEND_IN] = static_cast<uint8_t>(clip.blend_in);
    w.bytes[CLIP_AT_BLEND_OUT] = static_cast<uint8_t>(clip.blend_out);
    w.bytes[CLIP_AT_TRACK_COUNT] = static_cast<uint8_t>(clip.tracks.size());
    w.bytes[CLIP_AT_MAP_SIZE] = static_cast<uint8_t>(clip.map ? clip.rig_bones.size() : clip.tracks.size());
    write_root_motion(&w, clip);
    for (const uint32_t field : {CLIP_AT_MAP_OFFSET, CLIP_AT_ROOT_OFFSET, CLIP_AT_TRACK_OFFSET, CLIP_AT_CURVE_TABLE}) {
        put_offset(&w, field, CLIP_OFFSET_NONE);
    }
    if (clip.map) {
        put_offset(&w, CLIP_AT_MAP_OFFSET, w.at());
        w.bytes.insert(w.bytes.end(), bones.begin(), bones.end());
    }
    std::vector<const animc_track*> tracks;
    for (const animc_track& t : clip.tracks) {
        tracks.push_back(&t);
    }
    if (!tracks.empty()) {
        // The root section: track 0 again, with its own bone weights.
        w.pad(CLIP_SECTION_ALIGN);
        put_offset(&w, CLIP_AT_ROOT_OFFSET, w.at());
        if (c.weights) {
            write_weights(&w, {tracks[0]}, c);
        }
        write_stream(&w, *tracks[0], c);
        w.pad(CLIP_SECTION_ALIGN);
        put_offset(&w, CLIP_AT_TRACK_OFFSET, w.at());
        if (c.weights) {
            write_weights(&w, tracks, c);
        }
        for (const animc_track* t : tracks) {
            write_stream(&w, *t, c);
        }
    }
    if (!clip.curves.empty()) {
        w.pad(CLIP_SECTION_ALIGN);
        put_le32(w.bytes.data() + CLIP_AT_CURVE_COUNT, static_cast<uint32_t>(clip.curves.size()));
        put_offset(&w, CLIP_AT_CURVE_TABLE, w.at());
        const size_t table = w.at();
        w.bytes.resize(table + 8 * clip.curves.size(), 0);
        for (size_t i = 0; i < clip.curves.size(); ++i) {
            put_le64(w.bytes.data() + table + 8 * i, w.at());
            const animc_curve& curve = clip.curves[i];
            w.u32(static_cast<uint32_t>(curve.id));
            w.u16(static_cast<uint32_t>(curve.keys.size()));
            for (const animc_value_key& k : curve.keys) {
                w.u8(static_cast<uint32_t>(std::lround(k.value * 255.0f)));
            }
            for (const int32_t f : stored_frames(curve.keys, c.delta)) {
                w.u8(static_cast<uint32_t>(f));
            }
        }
    }
    *out = std::move(w.bytes);
    return true;
}

std::string animc_file_name(const animc_clip& clip)
{
    return clip.name + ".anim_pc";
}
