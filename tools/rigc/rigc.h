// The rig compiler: writes rig blocks (".rig_pc", the layout of
// lib/animlib/anim_rig_format.h) from a description, and reads that
// description from a readable source. The content tool's "rigc" command,
// the tests and the fuzz seeds use it.
//
// Source: whitespace-separated words, '#' to the end of the line, one or
// more rigs:
//
//   rig <name>                      starts a rig, written as <name>.rig_pc
//   header <a> <b> <c>              three header integers (0 when absent)
//   flags <u32>                     the header flags (0 when absent)
//   bone <name> <parent | -> <x y z> [word <int32>] [value <int32>]
//                                   translation from the parent; the per-bone
//                                   word and the record's last int32
//   tag <name> <parent bone> <x y z> [rot <9 floats, row by row>]
//       [group <int32>]             identity rotation, group -1 when absent
//
// A parent is named before its children. Bone names are unique (letter case
// ignored, as lookups ignore it); tags may share a name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/jolib/util/math/math_types.h"

struct rigc_bone {
    std::string name;  // empty: no name
    int32_t parent = -1;
    vector3 bind{0.0f, 0.0f, 0.0f};  // translation from the parent
    int32_t word = 0;                // the per-bone array's entry
    int32_t value = 0;               // the record's last int32
};

struct rigc_tag {
    std::string name;  // empty: no name
    int32_t parent = 0;
    matrix33 rows = matrix33_identity;
    vector3 translation{0.0f, 0.0f, 0.0f};
    int32_t group = -1;
};

struct rigc_rig {
    std::string name;
    uint32_t flags = 0;
    int32_t header[3] = {0, 0, 0};
    std::vector<rigc_bone> bones;
    std::vector<rigc_tag> tags;
};

/// Writes the block: header, per-bone array, bones (with each inverse-bind
/// translation as minus the bone's model-space bind position), tags, string
/// area. False with a message, and nothing written, for a name of 32 or more
/// characters, more than 128 bones, a parent that is not an earlier bone, a
/// tag on no bone or a non-finite number.
bool rigc_write(const rigc_rig& rig, std::vector<uint8_t>* out, std::string* error);

/// Reads every rig of a source. False with a message naming the line and the
/// word where reading stopped, and no rigs, on any error.
bool rigc_parse(const std::string& text, std::vector<rigc_rig>* out, std::string* error);

/// rigc_parse over a whole file; a file that cannot be read is an error too.
bool rigc_parse_file(const std::string& path, std::vector<rigc_rig>* out, std::string* error);

/// The file name of a rig ("<name>.rig_pc").
std::string rigc_file_name(const rigc_rig& rig);
