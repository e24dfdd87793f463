// The clip data (".anim_pc", version 14): the layout the clip link checks and
// the samplers read, and the clip compiler writes. Little-endian; clip data
// may sit at any address, so every field is read with the unaligned loads of
// bytes.h. Alignments are measured from the start of the clip data.
//
//   0    header, 80 bytes (offsets below)
//        track map: one byte per track, the rig bone it drives (255: none)
//        root section: a bone-weight section for one track, then the root
//          track's key streams
//        track section: a bone-weight section for all tracks, then the key
//          streams of every track in order
//        curve table: one uint64 offset per curve, each to a curve record
//          (int32 id, uint16 key count, the key bytes, the key frames)
//
// Bone-weight section (flag 0x40) for n tracks: n key counts (uint8, uint16
// with 16-bit counts), padding to 16; one float per key of all tracks, padding
// to 16; one frame byte per key (two reserved with 16-bit counts), padding
// to 16.
//
// Key stream of a track: (with 16-bit counts: moved to an even position) the
// rotation and translation key counts R and T; rotation block headers (4
// bytes) covering R keys; R keys of 3 bytes; R frame bytes (none when
// packed); translation blocks (2-aligned narrow: uint16 count, three int16
// bases; 4-aligned wide: int32 count, three int32 bases; bases in 1/64)
// covering T keys; T keys of three int8 residuals in 0.00025; T frame bytes.
#pragma once

#include <cstdint>

constexpr uint8_t CLIP_VERSION = 14;
constexpr uint32_t CLIP_HEADER_SIZE = 80;
constexpr uint32_t CLIP_SECTION_ALIGN = 16;
constexpr uint32_t CLIP_OFFSET_NONE = 0xFFFFFFFFu;

// Header fields.
constexpr uint32_t CLIP_AT_VERSION = 4;
constexpr uint32_t CLIP_AT_FLAGS = 5;
constexpr uint32_t CLIP_AT_FRAME_COUNT = 6;  // uint16
constexpr uint32_t CLIP_AT_BLEND_IN = 8;     // frames
constexpr uint32_t CLIP_AT_BLEND_OUT = 9;
constexpr uint32_t CLIP_AT_TRACK_COUNT = 10;
constexpr uint32_t CLIP_AT_MAP_SIZE = 11;
constexpr uint32_t CLIP_AT_ROOT_ROTATION = 12;     // four floats x, y, z, w
constexpr uint32_t CLIP_AT_ROOT_TRANSLATION = 28;  // three floats
constexpr uint32_t CLIP_AT_MAP_OFFSET = 40;        // uint32 in an 8-byte slot
constexpr uint32_t CLIP_AT_ROOT_OFFSET = 48;
constexpr uint32_t CLIP_AT_TRACK_OFFSET = 56;
constexpr uint32_t CLIP_AT_CURVE_COUNT = 64;
constexpr uint32_t CLIP_AT_CURVE_TABLE = 72;

// Flags.
constexpr uint8_t CLIP_FLAG_PACKED = 0x01;
constexpr uint8_t CLIP_FLAG_CARRIED = 0x02;  // only carried into the decode state
constexpr uint8_t CLIP_FLAG_DELTA = 0x04;
constexpr uint8_t CLIP_FLAG_CURVES = 0x10;
constexpr uint8_t CLIP_FLAG_WIDE = 0x20;
constexpr uint8_t CLIP_FLAG_WEIGHTS = 0x40;
constexpr uint8_t CLIP_FLAG_COUNTS16 = 0x80;

constexpr uint8_t CLIP_NO_BONE = 255;
constexpr int32_t CLIP_MAX_BONES = 128;  // map size, and tracks without a map
constexpr uint32_t CLIP_TICKS_PER_FRAME = 160;
constexpr uint32_t CLIP_TICKS_PER_SECOND = 4800;

// Rotation blocks: 4-byte headers, at most 64 keys each.
constexpr uint32_t CLIP_ROTATION_HEADER_SIZE = 4;
constexpr uint32_t CLIP_ROTATION_BLOCK_MAX = 64;
constexpr uint32_t CLIP_KEY_SIZE = 3;
// One unit of a stored rotation component: 8192 units reach 1/sqrt 2.
constexpr float CLIP_ROTATION_UNIT = 0.00008632729f;
constexpr int32_t CLIP_SCALES[4] = {1, 2, 4, 16};

// Translation blocks.
constexpr uint32_t CLIP_NARROW_BLOCK_SIZE = 8;
constexpr uint32_t CLIP_WIDE_BLOCK_SIZE = 16;
constexpr float CLIP_BASE_UNIT = 1.0f / 64.0f;
constexpr float CLIP_RESIDUAL_UNIT = 0.00025f;

// Curve records: id, key count, then the bytes.
constexpr uint32_t CLIP_CURVE_RECORD_HEAD = 6;
