// Writes fonts with the project's writer: the seed corpus of the font load
// fuzz target.
#include <optional>
#include <string>
#include <vector>

#include "content_write/vf3_write.h"
#include "fuzz_seeds.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    bool ok = true;
    std::vector<uint8_t> bytes;
    std::string error;

    // Two glyphs and one pair: every table present.
    vf3_font_desc smallest;
    smallest.first_code = 'A';
    smallest.line_height = 14;
    smallest.streamed_bitmap_name = "small.tga";
    smallest.glyphs = {{9, 8, 0, 0}, {10, 8, 8, 0}};
    smallest.kerning = {{0, 1, -2}};
    ok &= vf3_write_memory(smallest, &bytes, &error) && write_seed(*folder, "smallest.vf3_pc", bytes);

    // Kerning from several glyphs, spacing, a cell height of its own.
    vf3_font_desc kerned;
    kerned.first_code = 'a';
    kerned.out_of_range_advance = 3;
    kerned.line_height = 12;
    kerned.cell_height = 10;
    kerned.spacing = 1;
    kerned.streamed_bitmap_name = "kerned.tga";
    for (int i = 0; i < 26; ++i) {
        kerned.glyphs.push_back({5 + i % 3, 4, i * 4, 0});
    }
    kerned.kerning = {{0, 1, -2}, {0, 2, 1}, {1, 0, -1}, {25, 24, -3}, {3, 3, 2}};
    ok &= vf3_write_memory(kerned, &bytes, &error) && write_seed(*folder, "kerned.vf3_pc", bytes);

    // A font built from a glyph grid.
    vf3_source source;
    vf3_built built;
    ok &= vf3_parse_source(
              "font grid\ntexture grid.tga\ncell 3 2\nline_height 3\nglyph 32\n...\n...\n"
              "glyph '!'\n.#.\n.#.\nglyph '\"' advance 4\n#.#\n...\n",
              &source, &error) &&
          vf3_build(source, &built, &error) && write_seed(*folder, "grid.vf3_pc", built.font);

    // No glyphs at all.
    vf3_font_desc empty;
    empty.line_height = 8;
    empty.streamed_bitmap_name = "empty.tga";
    ok &= vf3_write_memory(empty, &bytes, &error) && write_seed(*folder, "empty.vf3_pc", bytes);
    return ok ? 0 : 1;
}
