// A lossy codec that makes textures small enough to send to a co-op peer.
// Images of up to 16,384 pixels are one lossless LZ4 chunk of their data.
// Larger block-compressed data is split into images of the block endpoints
// (one pixel per 4 x 4 block, JPEG-compressed) and streams of the block
// indices (simplified so that they repeat, then LZ4-compressed); larger
// 32-bit images are one colour JPEG without their fourth bytes.
//
// Stream of a large image, in order (n = (width / 4) x (height / 4) blocks,
// every endpoint JPEG width / 4 by height / 4, gray = one component):
//   kind 0 (BC1): colour JPEG of colour 0, colour JPEG of colour 1, LZ4 chunk
//     of the index words (most significant byte first);
//   kind 1 (BC3): gray JPEGs of alpha 0 and 1, colour JPEGs of colour 0 and
//     1, u32 big-endian length L, LZ4 chunk of L bytes: the alpha-index
//     section, LZ4 chunk of the colour index words;
//   kind 2 (BC5): gray JPEGs of the first channel's endpoints 0 and 1 and of
//     the second's, u32 big-endian length L, LZ4 chunk of L bytes: the first
//     channel's alpha-index section, LZ4 chunk: the second channel's;
//   kind 3 (32-bit pixels): colour JPEG of the whole image.
// An alpha-index section holds 6 bytes per block (the three little-endian
// index words, each high byte first), then (n + 7) / 8 bytes of mode bits
// (bit i of byte i / 8 set when the block's alpha 0 is not below alpha 1).
//
// The decoder reads what a peer sent: it checks every part against the
// bytes left and the sizes expected before using it, and writes the output
// only once the whole stream has decoded. One large encode or decode runs at
// a time in the process; another is refused at once, not waited for. Small
// images run on any thread at any time.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"

class rl_generic_dyn_texture;
class v_allocator;

enum rl_ultracompress_kind : int32_t {
    RL_ULTRACOMPRESS_BC1 = 0,
    RL_ULTRACOMPRESS_BC3 = 1,
    RL_ULTRACOMPRESS_BC5 = 2,
    RL_ULTRACOMPRESS_RGBA = 3,
};

// Images of at most this many pixels take the lossless path.
constexpr int64_t RL_ULTRACOMPRESS_SMALL_PIXELS = 16384;
// The largest side accepted (the device's largest texture).
constexpr int32_t RL_ULTRACOMPRESS_MAX_SIDE = 16384;

class rl_texture_ultracompress : public rl_base_object {
public:
    void release() override { rl_destroy_and_free(this); }
    // Reads mip `mip` of a renderer texture back and encodes it as kind 3;
    // bytes written, 0 on failure (always here: the device class reads).
    virtual uint32_t compress_texture(uint8_t* output, uint32_t capacity, uint32_t texture, int32_t mip)
    {
        (void)output, (void)capacity, (void)texture, (void)mip;
        return 0;
    }
    // Decodes kind 3 data at the mip's size and queues it as that mip's
    // pixels; the texture, or null when nothing was queued (always here).
    virtual rl_generic_dyn_texture* decompress_into_texture(rl_generic_dyn_texture* texture, int32_t mip,
                                                            const uint8_t* data, uint32_t length)
    {
        (void)texture, (void)mip, (void)data, (void)length;
        return nullptr;
    }

    // The owner's device context; the codec refuses to work while it is null.
    void* context = nullptr;
    // Every temporary buffer comes from here, released to a mark after each
    // call; the codec refuses to work without it.
    v_allocator* scratch = nullptr;
    int32_t jpeg_quality = 95;
    // Endpoint differences (on the 8-bit scale) up to this make a block flat.
    int32_t flat_threshold = 4;
};

void rl_texture_ultracompress_set_context(rl_texture_ultracompress* codec, void* context, v_allocator* scratch);
void rl_texture_ultracompress_set_options(rl_texture_ultracompress* codec, int32_t jpeg_quality,
                                          int32_t flat_threshold);
/// The bytes the data of an image of that kind and size take (blocks or
/// pixels); 0 for a kind or size the codec refuses.
uint64_t rl_texture_ultracompress_data_size(int32_t kind, int32_t width, int32_t height);
/// Encodes the image's data (rl_texture_ultracompress_data_size bytes at
/// `input`) into output[0, capacity); the bytes written, 0 on failure. Never
/// writes past capacity.
uint32_t rl_texture_ultracompress_encode(rl_texture_ultracompress* codec, uint8_t* output, uint32_t capacity,
                                         const uint8_t* input, int32_t kind, int32_t width, int32_t height);
/// Decodes data[0, length) into `output` (rl_texture_ultracompress_data_size
/// bytes; kind 3 from JPEG writes the first three bytes of each pixel and
/// keeps the fourth). False for anything malformed, with the output
/// unchanged.
bool rl_texture_ultracompress_decode(rl_texture_ultracompress* codec, uint8_t* output, int32_t kind, int32_t width,
                                     int32_t height, const uint8_t* data, uint32_t length);
