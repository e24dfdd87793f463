// Sampling a linked clip: a decode state built from the clip record walks the
// tracks' key streams in order and samples the current track at a tick.
// Only playable clips (anim_clip_is_playable) decode; the state reads nothing
// the link did not check. Any thread; one state per sampling pass.
#pragma once

#include <cstdint>

#include "lib/animlib/anim_clip.h"
#include "lib/jolib/util/math/math_types.h"

struct anim_clip_decode {
    const uint8_t* data;
    uint64_t size;
    bool root_only;
    uint8_t flags;
    int32_t track_count;
    uint8_t bone_to_track[128];  // full mode with a map; 255: no track
    bool has_map;
    int32_t map_size;
    // Bone weights (flag 0x40): counts, each track's first key, values, frames.
    uint32_t weight_counts;  // offsets from the data
    uint32_t weight_values;
    uint32_t weight_frames;
    uint32_t stream;  // the next track's streams
    int32_t tracks_passed;
    // The current track.
    uint32_t rotation_count;
    uint32_t translation_count;
    uint32_t rotation_headers;
    uint32_t rotation_keys;
    uint32_t rotation_frames;  // packed: the keys carry them
    uint32_t translation_blocks;
    uint32_t translation_block_count;
    uint32_t translation_keys;
    uint32_t translation_frames;
};

// Full mode: every track, with the bone map. False for a clip that is not
// playable or has no track section.
bool anim_clip_decode_header(int32_t clip, anim_clip_decode* state);
// Root only: the root section's track, current at once. False without one.
bool anim_clip_decode_root(int32_t clip, anim_clip_decode* state);
// Moves to the next track's streams; false past the last.
bool anim_clip_next_track(anim_clip_decode* state);
// The current track at a tick: identity / zero without keys.
quaternion anim_clip_sample_rotation(const anim_clip_decode* state, int32_t tick);
vector3 anim_clip_sample_translation(const anim_clip_decode* state, int32_t tick);
// The clip's weight for a rig bone (full mode: through the map).
float anim_clip_bone_weight(int32_t clip, int32_t bone, int32_t tick, const anim_clip_decode* state);
// An 8-bit key curve at a tick (values / 255); above 1.01 reads 1.
float anim_curve_sample(uint32_t key_count, const uint8_t* values, const uint8_t* frames, bool delta, int32_t tick);
