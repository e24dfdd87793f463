// Writes profile files with the profile writer: a default one, one with an
// options block of version 16 to convert, damaged ones (block version 3, a
// stats page claiming too many bytes, a short file) and one without block.
#include <vector>

#include "content_write/profile_write.h"
#include "fuzz_seeds.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    profile_desc normal;
    normal.stats_entries = {{1, 2, 3}, std::vector<uint8_t>(255, 7), {}};
    normal.join_type = 2;
    bool ok = write_seed(*folder, "default.bin", profile_write_image(normal));

    profile_desc converted;
    converted.block_version = 16;
    converted.old_block_tail.assign(864, 0x11);
    converted.friendly_fire = 0;
    ok &= write_seed(*folder, "version16.bin", profile_write_image(converted));

    profile_desc damaged;
    damaged.block_version = 3;
    ok &= write_seed(*folder, "version3.bin", profile_write_image(damaged));

    profile_desc pages;
    pages.stats_entries = {{9}};
    pages.page_used_override[1] = 5000;
    ok &= write_seed(*folder, "page_count.bin", profile_write_image(pages));

    profile_desc cut;
    cut.file_size = 12320;
    ok &= write_seed(*folder, "short.bin", profile_write_image(cut));

    profile_desc no_block;
    no_block.block_version = 0;
    no_block.key_count = 160;
    ok &= write_seed(*folder, "no_block.bin", profile_write_image(no_block));
    return ok ? 0 : 1;
}
