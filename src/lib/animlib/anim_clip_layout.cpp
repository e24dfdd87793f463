#include "lib/animlib/anim_clip_layout.h"

#include <initializer_list>

#include "lib/animlib/anim_clip_format.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

uint64_t align_to(uint64_t at, uint64_t alignment)
{
    return (at + alignment - 1) / alignment * alignment;
}

bool counts16(uint8_t flags)
{
    return (flags & CLIP_FLAG_COUNTS16) != 0;
}

uint32_t count_at(const uint8_t* data, uint64_t at, uint8_t flags)
{
    return counts16(flags) ? get_le16(data + at) : data[at];
}

// A frame stream of `count` keys: absolute frames rise strictly, deltas after
// the first key are not 0 (a zero interval would divide by zero).
bool frames_rise(const clip_frames& frames, uint32_t count, bool delta)
{
    for (uint32_t i = 1; i < count; ++i) {
        if (delta ? frames.stored(i) == 0 : frames.stored(i) <= frames.stored(i - 1)) {
            return false;
        }
    }
    return true;
}

clip_frames layout_rotation_frames(const uint8_t* data, const clip_track_layout& t, uint8_t flags)
{
    if ((flags & CLIP_FLAG_PACKED) != 0) {
        return {data + t.rotation_keys + 2, CLIP_KEY_SIZE, 0x3F};
    }
    return {data + t.rotation_frames, 1, 0xFF};
}

const char* check_weights(const uint8_t* data, uint8_t flags, const clip_weight_layout& w, uint32_t tracks)
{
    uint32_t first = 0;
    for (uint32_t i = 0; i < tracks; ++i) {
        const uint32_t count = count_at(data, w.counts + static_cast<uint64_t>(i) * (counts16(flags) ? 2 : 1), flags);
        if (!frames_rise({data + w.frames + first, 1, 0xFF}, count, (flags & CLIP_FLAG_DELTA) != 0)) {
            return "bone-weight key frames do not rise";
        }
        first += count;
    }
    return nullptr;
}

// Walks the tracks of a section after its bone-weight section.
const char* check_tracks(const uint8_t* data, uint64_t size, uint8_t flags, uint64_t at, uint32_t tracks)
{
    const bool delta = (flags & CLIP_FLAG_DELTA) != 0;
    if ((flags & CLIP_FLAG_WEIGHTS) != 0) {
        clip_weight_layout w{};
        if (const char* why = clip_walk_weights(data, size, flags, at, tracks, &w)) {
            return why;
        }
        if (const char* why = check_weights(data, flags, w, tracks)) {
            return why;
        }
        at = w.end;
    }
    for (uint32_t i = 0; i < tracks; ++i) {
        clip_track_layout t{};
        if (const char* why = clip_walk_track(data, size, flags, at, &t)) {
            return why;
        }
        if (!frames_rise(layout_rotation_frames(data, t, flags), t.rotation_count, delta)) {
            return "rotation key frames do not rise";
        }
        if (!frames_rise({data + t.translation_frames, 1, 0xFF}, t.translation_count, delta)) {
            return "translation key frames do not rise";
        }
        at = t.end;
    }
    return nullptr;
}

const char* check_curves(const uint8_t* data, uint64_t size, uint8_t flags, anim_clip* out)
{
    out->curve_count = 0;
    out->curve_table_offset = CLIP_OFFSET_NONE;
    if ((flags & CLIP_FLAG_CURVES) == 0) {
        return nullptr;
    }
    const uint32_t table = get_le32(data + CLIP_AT_CURVE_TABLE);
    const uint32_t count = get_le32(data + CLIP_AT_CURVE_COUNT);
    if (table == CLIP_OFFSET_NONE) {
        return count == 0 ? nullptr : "curves without a curve table";
    }
    if (table > size || static_cast<uint64_t>(count) * 8 > size - table) {
        return "the curve table lies outside the data";
    }
    for (uint32_t c = 0; c < count; ++c) {
        const uint64_t record = get_le64(data + table + static_cast<uint64_t>(c) * 8);
        if (record > size || size - record < CLIP_CURVE_RECORD_HEAD) {
            return "a curve record lies outside the data";
        }
        const uint32_t keys = get_le16(data + record + 4);
        if (size - record - CLIP_CURVE_RECORD_HEAD < 2ull * keys) {
            return "a curve record's keys lie outside the data";
        }
        const clip_frames frames{data + record + CLIP_CURVE_RECORD_HEAD + keys, 1, 0xFF};
        if (!frames_rise(frames, keys, (flags & CLIP_FLAG_DELTA) != 0)) {
            return "curve key frames do not rise";
        }
    }
    out->curve_table_offset = table;
    out->curve_count = count;
    return nullptr;
}

}  // namespace

const char* clip_walk_weights(const uint8_t* data, uint64_t size, uint8_t flags, uint64_t at, uint32_t tracks,
                              clip_weight_layout* out)
{
    const uint64_t width = counts16(flags) ? 2 : 1;
    if (at > size || size - at < width * tracks) {
        return "the bone-weight counts lie outside the data";
    }
    uint64_t keys = 0;
    for (uint32_t i = 0; i < tracks; ++i) {
        const uint32_t count = count_at(data, at + width * i, flags);
        if (counts16(flags) && count >= 2) {
            // Two frame bytes are reserved per key and one is read: the layout
            // does not say which.
            return "16-bit counts with a curved bone weight";
        }
        keys += count;
    }
    const uint64_t values = align_to(at + width * tracks, CLIP_SECTION_ALIGN);
    const uint64_t frames = align_to(values + 4 * keys, CLIP_SECTION_ALIGN);
    const uint64_t end = align_to(frames + width * keys, CLIP_SECTION_ALIGN);
    if (end > size) {
        return "the bone-weight section lies outside the data";
    }
    *out = {static_cast<uint32_t>(at), static_cast<uint32_t>(values), static_cast<uint32_t>(frames),
            static_cast<uint32_t>(end)};
    return nullptr;
}

const char* clip_walk_track(const uint8_t* data, uint64_t size, uint8_t flags, uint64_t at, clip_track_layout* out)
{
    clip_track_layout t{};
    if (counts16(flags)) {
        at = align_to(at, 2);
        if (at > size || size - at < 4) {
            return "a track's key counts lie outside the data";
        }
        t.rotation_count = get_le16(data + at);
        t.translation_count = get_le16(data + at + 2);
        at += 4;
    } else {
        if (at > size || size - at < 2) {
            return "a track's key counts lie outside the data";
        }
        t.rotation_count = data[at];
        t.translation_count = data[at + 1];
        at += 2;
    }
    t.rotation_headers = static_cast<uint32_t>(at);
    for (uint32_t covered = 0; covered < t.rotation_count; at += CLIP_ROTATION_HEADER_SIZE) {
        if (size - at < CLIP_ROTATION_HEADER_SIZE) {
            return "a rotation block header lies outside the data";
        }
        covered += (data[at + 3] & 0x3Fu) + 1;
    }
    t.rotation_keys = static_cast<uint32_t>(at);
    at += static_cast<uint64_t>(CLIP_KEY_SIZE) * t.rotation_count;
    t.rotation_frames = static_cast<uint32_t>(at);
    if ((flags & CLIP_FLAG_PACKED) == 0) {
        at += t.rotation_count;
    }
    if (at > size) {
        return "the rotation keys lie outside the data";
    }
    const bool wide = (flags & CLIP_FLAG_WIDE) != 0;
    at = align_to(at, wide ? 4 : 2);
    t.translation_blocks = static_cast<uint32_t>(at);
    const uint64_t block_size = wide ? CLIP_WIDE_BLOCK_SIZE : CLIP_NARROW_BLOCK_SIZE;
    for (uint64_t covered = 0; covered < t.translation_count; at += block_size, ++t.translation_block_count) {
        if (at > size || size - at < block_size) {
            return "a translation block lies outside the data";
        }
        if (wide) {
            const int32_t count = static_cast<int32_t>(get_le32(data + at));
            if (count < 1) {
                return "a wide translation block holds no key";
            }
            covered += static_cast<uint64_t>(count);
        } else {
            covered += get_le16(data + at);
        }
    }
    t.translation_keys = static_cast<uint32_t>(at);
    at += static_cast<uint64_t>(CLIP_KEY_SIZE) * t.translation_count;
    t.translation_frames = static_cast<uint32_t>(at);
    at += t.translation_count;
    if (at > size) {
        return "the translation keys lie outside the data";
    }
    t.end = static_cast<uint32_t>(at);
    *out = t;
    return nullptr;
}

const char* clip_check(const uint8_t* data, uint64_t size, anim_clip* out)
{
    if (size < CLIP_HEADER_SIZE) {
        return "shorter than the clip header";
    }
    if (size >= CLIP_OFFSET_NONE) {
        return "larger than 4 GiB";
    }
    const uint8_t flags = data[CLIP_AT_FLAGS];
    const uint32_t tracks = data[CLIP_AT_TRACK_COUNT];
    const uint32_t map_size = data[CLIP_AT_MAP_SIZE];
    const uint32_t map = get_le32(data + CLIP_AT_MAP_OFFSET);
    const uint32_t root = get_le32(data + CLIP_AT_ROOT_OFFSET);
    const uint32_t track = get_le32(data + CLIP_AT_TRACK_OFFSET);
    for (const uint32_t offset : {map, root, track}) {
        if (offset != CLIP_OFFSET_NONE && offset > size) {
            return "a section offset lies outside the data";
        }
    }
    if (map_size > CLIP_MAX_BONES) {
        return "the track map covers more than 128 bones";
    }
    if (map != CLIP_OFFSET_NONE) {
        if (size - map < tracks) {
            return "the track map lies outside the data";
        }
        for (uint32_t i = 0; i < tracks; ++i) {
            if (data[map + i] != CLIP_NO_BONE && data[map + i] >= map_size) {
                return "a track map entry lies outside the map";
            }
        }
    } else if (tracks > static_cast<uint32_t>(CLIP_MAX_BONES)) {
        return "more than 128 tracks without a track map";
    }
    if (tracks > 0 && track == CLIP_OFFSET_NONE) {
        return "tracks without a track section";
    }
    if (track != CLIP_OFFSET_NONE) {
        if (const char* why = check_tracks(data, size, flags, track, tracks)) {
            return why;
        }
    }
    if (root != CLIP_OFFSET_NONE) {
        if (const char* why = check_tracks(data, size, flags, root, 1)) {
            return why;
        }
    }
    if (const char* why = check_curves(data, size, flags, out)) {
        return why;
    }
    out->map_offset = map;
    out->root_offset = root;
    out->track_offset = track;
    return nullptr;
}

clip_key_pair clip_find_keys(const clip_frames& frames, uint32_t count, bool delta, int32_t tick)
{
    // Ticks are compared as frames x 160; the fraction multiplies by 1/160.
    const int64_t t = tick;
    uint32_t lo = 0;
    uint32_t f_lo = 0;
    uint32_t f_hi = 0;
    if (delta) {
        uint32_t time = frames.stored(0);
        if (t < int64_t{time} * CLIP_TICKS_PER_FRAME) {
            return {0, 0, 0.0f};
        }
        for (;;) {
            if (lo + 1 >= count) {
                return {lo, lo, 0.0f};
            }
            const uint32_t next = time + frames.stored(lo + 1);
            if (int64_t{next} * CLIP_TICKS_PER_FRAME > t) {
                f_lo = time;
                f_hi = next;
                break;
            }
            time = next;
            ++lo;
        }
    } else {
        if (t < int64_t{frames.stored(0)} * CLIP_TICKS_PER_FRAME) {
            return {0, 0, 0.0f};
        }
        // The last key whose time is at or before the tick.
        uint32_t hi = count;
        while (hi - lo > 1) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (int64_t{frames.stored(mid)} * CLIP_TICKS_PER_FRAME <= t) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        if (lo + 1 >= count) {
            return {lo, lo, 0.0f};
        }
        f_lo = frames.stored(lo);
        f_hi = frames.stored(lo + 1);
    }
    if (int64_t{f_lo} * CLIP_TICKS_PER_FRAME == t) {
        return {lo, lo, 0.0f};
    }
    const float u = (static_cast<float>(tick) * 0.00625f - static_cast<float>(f_lo)) / static_cast<float>(f_hi - f_lo);
    return {lo, lo + 1, u};
}
