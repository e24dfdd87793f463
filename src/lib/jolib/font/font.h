// Bitmap fonts: the font table with its default font and scaled aliases,
// character and string measurement, and the word wrapper.
//
// Every font id accepts a font index (0 and up), FONT_DEFAULT for the
// default font, or an alias id from font_add_alias. An id that resolves to no
// font measures as width 0 and line height 16. The table is set up and used
// on the main thread; nothing here locks.
#pragma once

#include <cstdint>

#include "lib/jolib/font/font_file.h"

class v_allocator;

inline constexpr int32_t FONT_DEFAULT = -1;
inline constexpr int32_t FONT_ALIAS_BASE = -2147483647;  // id of the first alias
inline constexpr int32_t FONT_MISSING_LINE_HEIGHT = 16;  // line height of an id without a font
inline constexpr int32_t FONT_WRAP_DEFAULT_WIDTH = 300;  // wrap width used for a width of 0 or less
inline constexpr int32_t FONT_WRAP_LINE_CHARS = 511;     // most characters the wrapper measures per line

// Loads "<name>.vf3_pc" into a block from `allocator` (alignment 16) and its
// glyph texture: the streamed bitmap named in the file, found as
// "<the font's folder><that name without extension>.cvbm_pc" and registered
// with the bitmap manager unless a bitmap of that name is loaded already.
// The first font becomes the default; a value of 0 or more is stored in the
// font's `value`. The font index, or -1 when the table is full, the file is
// missing or malformed, or its streamed bitmap name is not a plain file name
// (the table and the allocator are then as they were).
int32_t font_register(const char* name, v_allocator* allocator, int32_t value);

// An alias of `font_index` (or FONT_DEFAULT) drawn at `scale`, moved down by
// `draw_offset` and with `line_adjustment` added to its line height before
// scaling. The alias id, or -1 when the alias table is full or the index is
// below -1.
int32_t font_add_alias(int32_t font_index, float scale, float draw_offset, float line_adjustment);
// Forgets every alias.
void font_reset_aliases();

// Makes a registered font the default; other indices are ignored.
void font_set_default(int32_t index);
// The font of an id, or null.
const font* font_get(int32_t id);
float font_get_scale(int32_t id);
float font_get_draw_offset(int32_t id);
float font_get_line_adjustment(int32_t id);
// int((line height + line adjustment) x scale); 16 without a font.
int32_t font_get_line_height(int32_t id);

// Width of the glyph's cell and advance of `code` followed by `next` (0 at
// the end of the text), both scaled. The advance includes the spacing and the
// kerning against `next`; a code outside the font has width 0 and the font's
// out-of-range advance. The glyph index, or -1 for a code outside the font
// (or no font). Either output may be null.
int32_t font_get_char_metrics(uint16_t code, uint16_t next, int32_t* width, int32_t* advance, int32_t id);
int32_t font_get_char_advance(uint16_t code, uint16_t next, int32_t* width, int32_t* advance, int32_t id);
int32_t font_get_char_metrics_8bit(uint8_t code, uint8_t next, int32_t* width, int32_t* advance, int32_t id);

// Width of the widest line and height of all lines of `text` (`length`
// characters, or up to its terminator when below 0). A line feed that is the
// last character adds no line; with `stop_at_newline` the first one ends the
// measurement. A null text measures 0 x 0.
void font_get_string_size(int32_t* width, int32_t* height, const char* text, int32_t length, int32_t id,
                          bool stop_at_newline);
void font_get_wide_string_size(int32_t* width, int32_t* height, const char16_t* text, int32_t length, int32_t id,
                               bool stop_at_newline);

// Splits `text` into at most `max_lines` lines no wider than `max_width`
// (300 when 0 or less) measured in font `id` and multiplied by `scale`.
// Lines break after the last word that fits or after a '-', inside a word
// only when it alone is too wide, and at every line feed; a run that starts
// with the `markup` character takes no room up to the next space, tab or line
// feed. `line_starts` gets each line's first character as an offset into
// `text` and `line_lengths` its length (both `max_lines` long). The number of
// lines.
int32_t font_wrap_text(int32_t* line_lengths, int32_t* line_starts, const char* text, int32_t max_width,
                       int32_t max_lines, char markup, int32_t id, float scale);
int32_t font_wrap_wide_text(int32_t* line_lengths, int32_t* line_starts, const char16_t* text, int32_t max_width,
                            int32_t max_lines, char16_t markup, int32_t id, float scale);

// Unloads every font's glyph texture, gives the fonts' blocks back to
// allocators that free, and empties the table (the default is cleared).
void font_unload_all();
