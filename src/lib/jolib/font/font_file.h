// The font file (".vf3_pc"): a little-endian block read whole and used in
// place. The first 208 bytes are the font record below; the pointer fields of
// the record are filled at load from the tables that follow it:
//
//     208                      kerning pairs (6 bytes each), padded to 16
//     then                     glyph records (16 bytes each)
//     then                     glyph x positions (i32 each), padded to 16
//     then                     glyph y positions (i32 each)
//
// The writer in the tools lays files out with the same records and helpers.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t FONT_FILE_VERSION = 4;
inline constexpr uint32_t FONT_FILE_HEADER_SIZE = 208;
inline constexpr uint32_t FONT_NAME_SIZE = 64;  // bitmap names: 63 characters and the terminator
inline constexpr int16_t FONT_NO_KERNING = -1;

/// One kerning pair: the advance of glyph `first` changes by `adjustment`
/// when glyph `second` follows it. Pairs are sorted by first, then second.
struct font_kerning_pair {
    uint16_t first;
    uint16_t second;
    int16_t adjustment;
};
static_assert(sizeof(font_kerning_pair) == 6);

/// One glyph. Bytes 8-11 and 14-15 are carried unchanged.
struct font_glyph {
    int32_t advance;
    int32_t width;  // width of the glyph's cell in the texture, pixels
    uint8_t unused_8[4];
    int16_t first_pair;  // index of the glyph's first kerning pair, or -1
    uint8_t unused_14[2];
};
static_assert(sizeof(font_glyph) == 16);

/// A loaded font: the first 208 bytes of its file.
struct font {
    uint32_t tag;  // not checked
    int32_t version;
    int32_t glyph_count;
    int32_t first_code;
    int32_t out_of_range_advance;
    uint16_t line_height;
    uint16_t cell_height;  // 0 in the file: the line height
    int32_t value;         // set by the registration when it passes one
    int32_t spacing;       // added to every advance
    int32_t kerning_count;
    int16_t origin_y;  // offsets of the text origin, read by text drawing
    int16_t origin_x;
    char bitmap_name[FONT_NAME_SIZE];
    char streamed_bitmap_name[FONT_NAME_SIZE];  // the glyph texture
    // Filled at load; whatever the file holds here is overwritten.
    const font_kerning_pair* kerning;
    const font_glyph* glyphs;
    int32_t bitmap_handle;
    uint8_t pad_188[4];
    const int32_t* x_positions;
    const int32_t* y_positions;
};
static_assert(sizeof(font) == FONT_FILE_HEADER_SIZE);
static_assert(offsetof(font, bitmap_name) == 40);
static_assert(offsetof(font, streamed_bitmap_name) == 104);
static_assert(offsetof(font, kerning) == 168);
static_assert(offsetof(font, bitmap_handle) == 184);
static_assert(offsetof(font, y_positions) == 200);

/// Where the tables of a font with these counts lie, from the start of the
/// file. All zero when a count is negative.
struct font_file_layout {
    uint64_t kerning = 0;
    uint64_t glyphs = 0;
    uint64_t x_positions = 0;
    uint64_t y_positions = 0;
    uint64_t end = 0;  // the file size the tables need
};
constexpr font_file_layout font_file_layout_of(int32_t glyph_count, int32_t kerning_count)
{
    font_file_layout layout;
    if (glyph_count < 0 || kerning_count < 0) {
        return layout;
    }
    // Counts are below 2^31, so every sum stays far inside 64 bits.
    const auto glyphs = static_cast<uint64_t>(glyph_count);
    const auto round_up_16 = [](uint64_t value) { return (value + 15) & ~uint64_t{15}; };
    layout.kerning = FONT_FILE_HEADER_SIZE;
    layout.glyphs = round_up_16(layout.kerning + static_cast<uint64_t>(kerning_count) * sizeof(font_kerning_pair));
    layout.x_positions = layout.glyphs + glyphs * sizeof(font_glyph);
    layout.y_positions = round_up_16(layout.x_positions + glyphs * sizeof(int32_t));
    layout.end = layout.y_positions + glyphs * sizeof(int32_t);
    return layout;
}
// Two glyphs and one pair: the smallest font with every table.
static_assert(font_file_layout_of(2, 1).end == 280);

// Checks a font file read whole into `block` (aligned to 16, `size` bytes)
// and turns it into a usable font in place: the cell height of 0 becomes the
// line height and the table pointers are set. False, with the block
// unchanged, unless the file holds at least the record, the version is 4, the
// counts are not negative, the tables end inside the file, every glyph's
// first pair index is below the pair count and both names are terminated
// within their 64 bytes; a refusal naming `source` (the file) says which.
bool font_file_fixup(void* block, uint64_t size, const char* source = nullptr);
