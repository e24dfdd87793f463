// The renderer's textures of the bitmap manager's bitmaps: created when a
// bitmap becomes shown, released when it is no longer shown.
//
// For now these create nothing: each call is appended to a log that tests
// read, creation answers the invalid index and release stores it. The
// renderer core fills them in with real textures.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/jolib/bmpman/bmpman.h"

inline constexpr uint32_t RL_INVALID_TEXTURE = 0xFFFFFFFF;

/// Creates (or returns) the texture of a peg entry and stores its index in
/// the entry (PEG_RUNTIME_TEXTURE_INDEX). The bitmap manager's bitmap-ready hook.
uint32_t rl_bitmap_texture_create(peg_entry* entry, const char* name, peg_entry* same_entry, uint16_t flags);
/// Releases the entry's texture and stores the invalid index. The bitmap
/// manager's bitmap-dropped hook.
void rl_bitmap_texture_release(peg_entry* entry);
/// Creates (or returns) the texture of the slot's current entry, whose
/// low-resolution partner is `partner`. The bitmap manager's partner-ready
/// hook.
uint32_t rl_bitmap_partner_texture_create(bmpman_slot* slot, peg_entry* partner, peg_entry* entry, uint16_t flags);

/// The three hooks above, ready for bmpman_init (the others stay null).
bmpman_hooks bmpman_renderer_hooks();

enum class rl_bitmap_call : uint8_t { create, release, partner_create };

struct rl_bitmap_call_record {
    rl_bitmap_call call;
    const peg_entry* entry;
    const peg_entry* partner;  // partner_create only
    const char* name;          // create only
    uint16_t flags;
};

/// The calls made since the last clear, oldest first (a copy, taken under
/// the texture lock).
std::vector<rl_bitmap_call_record> rl_bitmap_call_log();
void rl_bitmap_call_log_clear();
