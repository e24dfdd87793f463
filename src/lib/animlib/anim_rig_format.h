// The rig block (".rig_pc"): the layout the registry reads and the rig
// compiler writes. Little-endian; a block may sit at any address, so every
// field is read with the unaligned loads of bytes.h, never through a cast.
//
//   0    header, 80 bytes (offsets below)
//   80   one int32 per bone (the per-bone array)
//        padding to a multiple of 8: the array base
//   base bone records, 40 bytes each, parents before children
//        tag records, 64 bytes each
//        string area: NUL-terminated names
//
// The string area always starts at base + 40 * bones + 64 * tags, whatever the
// array offsets say; names are offsets into it, -1 (low half) for none.
#pragma once

#include <cstdint>

// Header.
constexpr uint32_t RIG_HEADER_SIZE = 80;
constexpr uint32_t RIG_NAME_SIZE = 32;  // 31 characters and the terminator
constexpr uint32_t RIG_AT_FLAGS = 32;
constexpr uint32_t RIG_AT_BONE_COUNT = 36;
constexpr uint32_t RIG_AT_VALUE_A = 40;  // two int32s copied unchanged
constexpr uint32_t RIG_AT_VALUE_B = 44;
constexpr uint32_t RIG_AT_TAG_COUNT = 48;
constexpr uint32_t RIG_AT_VALUE_C = 52;            // an int32 copied unchanged
constexpr uint32_t RIG_AT_PER_BONE_OFFSET = 56;    // from byte 80
constexpr uint32_t RIG_AT_BONE_OFFSET = 64;        // from the array base
constexpr uint32_t RIG_AT_TAG_OFFSET = 72;         // from the end of the bones
constexpr uint32_t RIG_OFFSET_NONE = 0xFFFFFFFFu;  // no array, no name

// Bone record.
constexpr uint32_t RIG_BONE_SIZE = 40;
constexpr uint32_t RIG_BONE_AT_NAME = 0;           // 8-byte slot, offset in the low half
constexpr uint32_t RIG_BONE_AT_BIND = 8;           // translation from the parent, 3 floats
constexpr uint32_t RIG_BONE_AT_INVERSE_BIND = 20;  // minus the model-space bind position
constexpr uint32_t RIG_BONE_AT_PARENT = 32;        // -1 for a root
constexpr uint32_t RIG_BONE_AT_VALUE = 36;

// Tag record.
constexpr uint32_t RIG_TAG_SIZE = 64;
constexpr uint32_t RIG_TAG_AT_NAME = 0;
constexpr uint32_t RIG_TAG_AT_ROWS = 8;          // 3 x 3 floats, row by row
constexpr uint32_t RIG_TAG_AT_TRANSLATION = 44;  // 3 floats
constexpr uint32_t RIG_TAG_AT_PARENT = 56;       // a bone of the rig
constexpr uint32_t RIG_TAG_AT_GROUP = 60;        // -1 for none

// Skeletons and the pose stack hold at most this many bones.
constexpr int32_t RIG_MAX_BONES = 128;

// The array base of a rig of `bone_count` bones: the per-bone array rounded
// up to 8.
constexpr uint64_t rig_array_base(uint64_t bone_count)
{
    return (RIG_HEADER_SIZE + 4 * bone_count + 7) & ~uint64_t{7};
}

// Where the string area starts.
constexpr uint64_t rig_string_area(uint64_t bone_count, uint64_t tag_count)
{
    return rig_array_base(bone_count) + RIG_BONE_SIZE * bone_count + RIG_TAG_SIZE * tag_count;
}
