// Writer of font files (".vf3_pc") and the builder that makes a font and its
// glyph texture from a readable glyph grid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content_write/peg_write.h"

struct vf3_glyph_desc {
    int32_t advance = 0;
    int32_t width = 0;  // width of the glyph's cell in the texture
    int32_t x = 0;      // left and top edge of the cell in the texture
    int32_t y = 0;
};

/// Kerning between two glyphs, by glyph index (code - first code).
struct vf3_kerning_desc {
    uint16_t first = 0;
    uint16_t second = 0;
    int16_t adjustment = 0;
};

struct vf3_font_desc {
    uint32_t tag = 0;
    int32_t first_code = 32;
    int32_t out_of_range_advance = 0;
    uint16_t line_height = 0;
    uint16_t cell_height = 0;  // 0: the line height
    int32_t value = 0;
    int32_t spacing = 0;
    int16_t origin_y = 0;
    int16_t origin_x = 0;
    std::string bitmap_name;
    std::string streamed_bitmap_name;
    std::vector<vf3_glyph_desc> glyphs;
    std::vector<vf3_kerning_desc> kerning;  // any order: the writer sorts
};

// The bytes of the font file: pairs sorted, each glyph's first pair index
// filled in, tables padded as the loader expects. False with a message when
// a name has 64 characters or more, a pair names a glyph outside the font,
// two pairs name the same glyphs, or there are more than 32,767 pairs.
bool vf3_write_memory(const vf3_font_desc& desc, std::vector<uint8_t>* out, std::string* error);

/// A font read from its glyph grid source, with its glyph texture.
struct vf3_source {
    std::string name;  // output file name without extension
    vf3_font_desc font;
    uint16_t texture_width = 0;
    uint16_t texture_height = 0;
    std::vector<uint8_t> pixels;  // B8G8R8A8, rows top down
};

// Reads a glyph grid source:
//
//     # comment (outside glyph rows)
//     font <file name>              output "<file name>.vf3_pc"
//     texture <name>                streamed bitmap name; texture files
//                                   "<name without extension>.cvbm_pc/.gvbm_pc"
//     bitmap <name>                 bitmap name (default: the texture's)
//     cell <width> <height>         grid cell size in the texture
//     line_height <n>               (default: the cell height)
//     columns <n>                   cells per texture row (default 16)
//     spacing <n> | out_of_range_advance <n> | origin <x> <y> | value <n>
//     kern <code> <code> <n>        advance adjustment between two glyphs
//     glyph <code> [advance <n>]    then one row per cell height line, '#'
//                                   for a set pixel and '.' for a clear one;
//                                   the rows' length is the glyph's width
//
// Codes are decimal numbers or one character in single quotes ('A').
// Glyphs follow each other without gaps from the first glyph's code. The
// advance defaults to the glyph's width. False with a message naming the line
// on any error.
bool vf3_parse_source(std::string_view text, vf3_source* out, std::string* error);

/// The files of a built font.
struct vf3_built {
    std::string font_file;  // "<name>.vf3_pc"
    std::vector<uint8_t> font;
    std::string texture_cpu_file;  // "<texture base>.cvbm_pc"
    std::string texture_gpu_file;  // "<texture base>.gvbm_pc"
    peg_bytes texture;             // one B8G8R8A8 bitmap named after the texture
};
bool vf3_build(const vf3_source& source, vf3_built* out, std::string* error);
