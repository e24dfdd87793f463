#include "lib/jolib/font/font_file.h"

#include <cstring>

#include "lib/jolib/util/debug/content_refuse.h"

namespace {

bool terminated(const char* name)
{
    return std::memchr(name, 0, FONT_NAME_SIZE) != nullptr;
}

}  // namespace

namespace {

// The reason a font file is refused, or null when it can be used. Reads only.
const char* font_file_refusal(const void* block, uint64_t size)
{
    if (block == nullptr || size < FONT_FILE_HEADER_SIZE) {
        return "shorter than the font record";
    }
    const auto* f = static_cast<const font*>(block);
    if (f->version != FONT_FILE_VERSION) {
        return "font version is not 4";
    }
    if (f->glyph_count < 0 || f->kerning_count < 0) {
        return "negative glyph or kerning pair count";
    }
    if (!terminated(f->bitmap_name) || !terminated(f->streamed_bitmap_name)) {
        return "bitmap name not terminated within its 64 bytes";
    }
    const font_file_layout layout = font_file_layout_of(f->glyph_count, f->kerning_count);
    if (layout.end > size) {
        return "glyph and kerning tables run past the end of the file";
    }
    const auto* glyphs = reinterpret_cast<const font_glyph*>(static_cast<const uint8_t*>(block) + layout.glyphs);
    // Metrics walk the pairs from a glyph's first index up to the pair count;
    // an index at or past the count would start the walk outside the table.
    for (int32_t i = 0; i < f->glyph_count; ++i) {
        if (glyphs[i].first_pair >= f->kerning_count) {
            return "a glyph's first kerning pair lies past the pair table";
        }
    }
    return nullptr;
}

}  // namespace

bool font_file_fixup(void* block, uint64_t size, const char* source)
{
    if (const char* reason = font_file_refusal(block, size)) {
        return content_refuse(source != nullptr ? source : "font", "%s", reason);
    }
    auto* f = static_cast<font*>(block);
    const font_file_layout layout = font_file_layout_of(f->glyph_count, f->kerning_count);
    auto* bytes = static_cast<uint8_t*>(block);
    const auto* glyphs = reinterpret_cast<const font_glyph*>(bytes + layout.glyphs);
    if (f->cell_height == 0) {
        f->cell_height = f->line_height;
    }
    f->kerning = f->kerning_count > 0 ? reinterpret_cast<const font_kerning_pair*>(bytes + layout.kerning) : nullptr;
    f->glyphs = glyphs;
    f->bitmap_handle = -1;
    f->x_positions = reinterpret_cast<const int32_t*>(bytes + layout.x_positions);
    f->y_positions = reinterpret_cast<const int32_t*>(bytes + layout.y_positions);
    return true;
}
