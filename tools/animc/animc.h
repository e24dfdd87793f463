// The clip compiler: writes clip data (".anim_pc", the layout of
// lib/animlib/anim_clip_format.h) from a description of key frames, and reads
// that description from a readable source. The content tool's "animc"
// command, the tests, the benchmarks and the fuzz seeds use it.
//
// Source: whitespace-separated words, '#' to the end of the line, one or
// more clips:
//
//   clip <name>                  starts a clip, written as <name>.anim_pc
//   rig <rigc source> <rig>      the rig whose bone names the tracks use
//                                (path relative to this source)
//   frames <count>               1..65535
//   blend <in> <out>             default blend lengths in frames (0 0)
//   coding <choice>...           packed|unpacked absolute|delta narrow|wide
//                                counts8|counts16; each choice left out is
//                                the smallest that holds the keys
//   nomap                        no track map: the tracks drive rig bones
//                                0, 1, 2 ... in the order given
//   track <bone>                 starts a track (the root bone's first)
//     rot <frame> <x y z w>      a rotation key (normalised)
//     rot <frame> axis <x y z> <degrees>
//     pos <frame> <x y z>        an offset from the bone's bind translation
//     weight <frame> <value>     bone weight keys (none: weight 1)
//   curve <id> <frame> <value>...  a curve, values 0..1
//
// Key frames run from 0 to the frame count and rise within each kind of key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/jolib/util/math/math_types.h"

struct animc_rotation_key {
    int32_t frame;
    quaternion q;
};
struct animc_translation_key {
    int32_t frame;
    vector3 t;
};
struct animc_value_key {
    int32_t frame;
    float value;
};

struct animc_track {
    std::string bone;
    std::vector<animc_rotation_key> rotations;
    std::vector<animc_translation_key> translations;
    std::vector<animc_value_key> weights;
};

struct animc_curve {
    int32_t id = 0;
    std::vector<animc_value_key> keys;
};

// A coding choice: -1 the smallest that holds the keys, else 0 or 1.
struct animc_coding {
    int packed = -1;
    int delta = -1;
    int wide = -1;
    int counts16 = -1;
};

struct animc_clip {
    std::string name;
    std::vector<std::string> rig_bones;  // the rig's bone names, bone 0 first
    int32_t frames = 1;
    int32_t blend_in = 0;
    int32_t blend_out = 0;
    animc_coding coding;
    bool map = true;
    std::vector<animc_track> tracks;
    std::vector<animc_curve> curves;
};

/// Writes the clip. False with a message, and nothing written, for an
/// unknown bone, a second track for a bone, a root track that is not first,
/// key frames that do not rise or pass the frame count, a coding that cannot
/// hold the keys, more than 128 tracks, a name of 64 or more characters or a
/// non-finite number.
bool animc_write(const animc_clip& clip, std::vector<uint8_t>* out, std::string* error);

/// The flags the writer chooses for the clip (the header's flags byte); false
/// with a message as animc_write.
bool animc_flags(const animc_clip& clip, uint8_t* out, std::string* error);

/// Reads every clip of a source; `folder` resolves rig paths. False with a
/// message naming the line and the word where reading stopped, and no clips.
bool animc_parse(const std::string& text, const std::string& folder, std::vector<animc_clip>* out, std::string* error);
/// animc_parse over a whole file.
bool animc_parse_file(const std::string& path, std::vector<animc_clip>* out, std::string* error);

/// "<name>.anim_pc".
std::string animc_file_name(const animc_clip& clip);
