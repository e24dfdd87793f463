// Layout facts of the formats the layer stores, shared by the backends:
// bytes per texel or per 4x4 block, the size of each subresource, and the
// packing of clear colours into a texel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gpu {

struct FormatInfo {
    uint32_t block_bytes;  // bytes of one texel, or of one 4x4 block when compressed
    uint32_t block_size;   // 1, or 4 for block-compressed formats
    bool depth;            // a depth(-stencil) format or its typeless form
    bool typeless;         // needs a typed view before it can be read or written
};

// False for a format the layer does not store.
bool format_info(uint32_t format, FormatInfo* out);

// Whether a view of format `view` may present a resource of format `resource`
// (the same format, a typed form of a typeless one, a depth plane of a typeless
// depth format, or the linear/sRGB pair of one family).
bool format_view_compatible(uint32_t resource, uint32_t view);

// Whether two formats can be copied into each other byte for byte.
bool format_copy_compatible(uint32_t a, uint32_t b);

struct SubresourceLayout {
    uint32_t width, height, depth;  // texels of this mip
    uint32_t row_pitch;             // bytes of one row of texels (of blocks when compressed)
    uint32_t rows;                  // rows of texels (of blocks)
    uint32_t depth_pitch;           // row_pitch * rows
    size_t size;                    // depth_pitch * depth
};

// The packed layout of mip `mip` of a width x height x depth texture.
SubresourceLayout subresource_layout(uint32_t format, uint32_t width, uint32_t height, uint32_t depth, uint32_t mip);

// Number of mips of the full chain down to 1x1x1.
uint32_t full_mip_count(uint32_t width, uint32_t height, uint32_t depth);

// Writes one texel of `format` holding the colour rgba (sRGB formats encode;
// A8 takes alpha; integer formats take the value truncated) and returns its
// size, or 0 when the format cannot be cleared this way (compressed, depth,
// typeless).
uint32_t pack_color(uint32_t format, const float rgba[4], uint8_t* out);
// The same for unsigned-integer clears: every channel takes its value cut to
// the channel's width.
uint32_t pack_uint(uint32_t format, const uint32_t values[4], uint8_t* out);
// One texel of a depth format (40, 45, 55 or their typeless forms): `depth`
// and/or `stencil` are written according to the clear flags; bits of the
// other plane are kept.
uint32_t pack_depth_stencil(uint32_t format, uint32_t flags, float depth, uint8_t stencil, uint8_t* texel);

uint16_t float_to_half(float value);
float half_to_float(uint16_t value);

}  // namespace gpu
