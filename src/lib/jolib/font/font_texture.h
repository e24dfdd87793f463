// The glyph texture of a font, through the bitmap manager.
#pragma once

#include <cstddef>
#include <cstdint>

class v_allocator;

inline constexpr size_t FONT_TEXTURE_PATH_SIZE = 256;

// Loads "<folder><name without extension>.cvbm_pc" (with its ".gvbm_pc") and
// registers it, unless a bitmap called `name` is loaded already or the file
// is missing. The bitmap handle of `name`.
int32_t font_texture_load(const char* folder, const char* name, v_allocator* allocator);

// Unloads the peg that provides `streamed_name` when it is loaded, else the
// one that provides `bitmap_name` when that is.
void font_texture_unload(const char* streamed_name, const char* bitmap_name);
