#include "lib/jolib/font/font_file.h"

#include <cstring>

namespace {

bool terminated(const char* name)
{
    return std::memchr(name, 0, FONT_NAME_SIZE) != nullptr;
}

}  // namespace

bool font_file_fixup(void* block, uint64_t size)
{
    if (block == nullptr || size < FONT_FILE_HEADER_SIZE) {
        return false;
    }
    auto* f = static_cast<font*>(block);
    if (f->version != FONT_FILE_VERSION || f->glyph_count < 0 || f->kerning_count < 0 || !terminated(f->bitmap_name) ||
        !terminated(f->streamed_bitmap_name)) {
        return false;
    }
    const font_file_layout layout = font_file_layout_of(f->glyph_count, f->kerning_count);
    if (layout.end > size) {
        return false;
    }
    auto* bytes = static_cast<uint8_t*>(block);
    const auto* glyphs = reinterpret_cast<const font_glyph*>(bytes + layout.glyphs);
    // Metrics walk the pairs from a glyph's first index up to the pair count;
    // an index at or past the count would start the walk outside the table.
    for (int32_t i = 0; i < f->glyph_count; ++i) {
        if (glyphs[i].first_pair >= f->kerning_count) {
            return false;
        }
    }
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
