// The renderer's textures of peg bitmaps: created when the bitmap manager
// shows a bitmap, released when it stops showing it. An entry keeps its
// texture's handle (record index + 1; 0 = no texture) in the u32 at entry
// offset 56, which the peg fix-up clears.
//
// An entry comes from a file: before creating, the size, the mip count (0
// counts as 1; more than the full chain is refused) and the bytes the
// faces and mips need against the entry's frame size are checked; a refused
// entry answers the null handle and is left unchanged. The bitmap manager
// may hand an entry's texture to the next version of its name (the handle
// moves with it); a handle whose record is not in use (released) names no
// texture and is never released twice. Creation and release
// run under the peg-texture lock, on any thread (the bitmap manager calls
// from the streaming threads).
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/jolib/bmpman/bmpman.h"
#include "platform/gpu/gpu.h"

constexpr uint32_t RL_PEG_TEXTURE_RECORDS = 6144;
constexpr uint32_t RL_INVALID_TEXTURE = 0;

struct rl_peg_texture {
    gpu::Texture2DDesc desc;
    gpu::Texture2D* texture;
    gpu::ShaderResourceView* linear_view;
    gpu::ShaderResourceView* srgb_view;
};

/// The device formats of a peg format code (all 0 for an unknown code);
/// `data` is the format of the bytes in the file (B5G6R5 for 403, which is
/// expanded to B8G8R8A8).
struct rl_peg_format {
    uint32_t data;
    uint32_t resource;
    uint32_t linear_view;
    uint32_t srgb_view;
};
rl_peg_format rl_peg_format_of(uint16_t format);

/// Bytes of one row of pixels of a device format (block-compressed: of the
/// width padded to 4, over one pixel row, so that four rows make a row of
/// blocks); 0 for formats the renderer does not upload.
uint32_t rl_format_row_bytes(uint32_t format, uint32_t width);
/// Bytes of a peg format's mips as stored in a file: per mip, the height
/// (padded to 4 when compressed) times the row bytes, halving the size
/// after each mip (never below 1). Mip count 0 counts as 1.
uint64_t rl_peg_format_mip_chain_size(uint16_t format, uint32_t width, uint32_t height, uint32_t mip_count);
/// B5G6R5 pixels to B8G8R8A8: the low bits are not replicated (0xFFFF gives
/// 248, 252, 248, 255).
void rl_expand_565(const uint8_t* source, uint8_t* destination, size_t pixels);

/// The entry's texture: the handle it holds already, else a new one (null
/// when refused or when no record is free).
uint32_t rl_peg_texture_create(peg_entry* entry);
/// The bitmap manager's partner form: the texture of `entry`, whose
/// low-resolution partner is in the same chain of `context` (a slot).
uint32_t rl_peg_texture_create_from_pair(void* context, peg_entry* entry);
/// A new texture for an entry that holds a valid handle; the old record is
/// released once the new one exists. Null when the entry holds none.
uint32_t rl_peg_texture_recreate(peg_entry* entry);
/// Releases the entry's texture and stores 0.
void rl_peg_texture_release(peg_entry* entry);

/// The handle an entry holds (whatever its bytes say).
uint32_t rl_peg_texture_handle(const peg_entry* entry);
/// By bounds only: null for 0 and past the capacity.
const rl_peg_texture* rl_peg_texture_from_handle(uint32_t handle);
/// Whether a handle names a record in use.
bool rl_peg_texture_live(uint32_t handle);
uint32_t rl_peg_textures_in_use();

/// The renderer's bitmap-manager hooks: bitmap ready creates, partner ready
/// creates from the pair, dropped releases.
bmpman_hooks rl_peg_texture_hooks();
