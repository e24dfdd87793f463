// Registers arbitrary bytes as a font file; a font that is accepted is then
// measured and wrapped, so that every table read stays inside the file.
#include <cstdint>
#include <vector>

#include "fuzz_content_dir.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/font/font.h"
#include "lib/jolib/util/memory/mempool.h"

namespace {

void use_font(int32_t id)
{
    const font* f = font_get(id);
    volatile int64_t sum = 0;
    for (int64_t code = int64_t{f->first_code} - 2; code < int64_t{f->first_code} + 40; ++code) {
        if (code < 0 || code > 0xFFFF) {
            continue;
        }
        for (const uint16_t next : {uint16_t{0}, uint16_t{'\n'}, static_cast<uint16_t>(code), uint16_t(code + 1)}) {
            int32_t width = 0;
            int32_t advance = 0;
            sum =
                sum + font_get_char_metrics(static_cast<uint16_t>(code), next, &width, &advance, id) + width + advance;
        }
    }
    const char text[] = "Aa Bb-Cc\tDd $mark Ee\n\nFf gg hh ii jj kk ll mm nn oo pp";
    const char16_t wide[] = u"Aa Bb-Cc\tDd $mark Ee\n\nFf gg hh ii jj kk ll mm nn oo pp";
    int32_t width = 0;
    int32_t height = 0;
    font_get_string_size(&width, &height, text, -1, id, false);
    font_get_wide_string_size(&width, &height, wide, -1, id, true);
    int32_t lengths[8];
    int32_t starts[8];
    for (const int32_t max_width : {0, 1, 40}) {
        sum = sum + font_wrap_text(lengths, starts, text, max_width, 8, '$', id, 1.0f);
        sum = sum + font_wrap_wide_text(lengths, starts, wide, max_width, 8, u'$', id, 0.5f);
    }
    sum = sum + font_get_line_height(id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path& folder = fuzz_content_folder("skyline_font_load_fuzz");
    static std::vector<uint8_t> block(size_t{1} << 22);
    static mempool pool(block.data(), block.size(), "font fuzz", 16, 0);
    static const bool manager = bmpman_init(nullptr, nullptr, &pool, 256, nullptr);
    (void)manager;

    fuzz_write_file(folder / "input.vf3_pc", data, size);
    const uint64_t top = pool.used_bytes();
    const int32_t index = font_register("input", &pool, -1);
    if (index >= 0) {
        use_font(index);
        use_font(font_add_alias(index, 2.0f, 1.0f, -3.0f));
    }
    font_unload_all();
    font_reset_aliases();
    pool.release_to(top);
    return 0;
}
