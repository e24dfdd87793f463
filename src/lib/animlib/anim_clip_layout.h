// Walking the sections of clip data (anim_clip_format.h): the link checks a
// clip whole with these walks, the decode state moves through the tracks
// with the same walks over data already checked.
#pragma once

#include <cstdint>

#include "lib/animlib/anim_clip.h"

struct clip_weight_layout {
    uint32_t counts;  // offsets from the data
    uint32_t values;
    uint32_t frames;
    uint32_t end;  // the first key stream
};

struct clip_track_layout {
    uint32_t rotation_count;
    uint32_t translation_count;
    uint32_t rotation_headers;
    uint32_t rotation_keys;
    uint32_t rotation_frames;
    uint32_t translation_blocks;
    uint32_t translation_block_count;
    uint32_t translation_keys;
    uint32_t translation_frames;
    uint32_t end;  // the next track's streams
};

// The bone-weight section of `tracks` tracks at `at`; null when it fits,
// else what failed.
const char* clip_walk_weights(const uint8_t* data, uint64_t size, uint8_t flags, uint64_t at, uint32_t tracks,
                              clip_weight_layout* out);
// One track's key streams at `at`.
const char* clip_walk_track(const uint8_t* data, uint64_t size, uint8_t flags, uint64_t at, clip_track_layout* out);
// Checks version-14 data whole; null when it holds, with the sections in
// `out` (map_offset .. curve_count), else what failed.
const char* clip_check(const uint8_t* data, uint64_t size, anim_clip* out);

// Key pairs: the keys around a tick and the fraction between them (hi == lo:
// that key alone). Frames are absolute or deltas since the previous key.
struct clip_key_pair {
    uint32_t lo;
    uint32_t hi;
    float u;
};

// Frame of key i as stored (absolute or delta) in one of the layouts: a
// byte array with a stride, or the low 6 bits of packed rotation keys.
struct clip_frames {
    const uint8_t* at;
    uint32_t stride;
    uint8_t mask;
    uint8_t stored(uint32_t i) const { return static_cast<uint8_t>(at[static_cast<uint64_t>(i) * stride] & mask); }
};

clip_key_pair clip_find_keys(const clip_frames& frames, uint32_t count, bool delta, int32_t tick);
