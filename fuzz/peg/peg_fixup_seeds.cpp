// Writes pegs with the project's writer: the seed corpus of the peg fix-up
// fuzz target.
#include <optional>
#include <vector>

#include "content_write/peg_write.h"
#include "fuzz_seeds.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    std::vector<peg_group_desc> groups(3);
    groups[0].name = "misc-static.tga";
    groups[0].frames.push_back({4, 4, PEG_FORMAT_B8G8R8A8, 1, 0, std::vector<uint8_t>(64, 7)});
    groups[1].name = "anim.tga";
    groups[1].fps = 10;
    groups[1].frames.push_back({2, 2, PEG_FORMAT_A8, 2, 0, std::vector<uint8_t>(5, 1)});
    groups[1].frames.push_back({2, 2, PEG_FORMAT_A8, 2, 0, std::vector<uint8_t>(5, 2)});
    groups[2].name = "cube.tga";
    groups[2].frames.push_back({4, 4, PEG_FORMAT_BC1, 1, PEG_ENTRY_CUBE, std::vector<uint8_t>(48, 3)});
    peg_memory all = peg_memory_header(groups);
    bool ok = write_seed(*folder, "three_groups.cpeg_pc", peg_write_memory(all.header(), true).cpu);
    ok &= write_seed(*folder, "two_file.cpeg_pc", peg_write_memory(all.header(), false).cpu);
    groups.resize(1);
    peg_memory one = peg_memory_header(groups);
    ok &= write_seed(*folder, "startup.cpeg_pc", peg_write_memory(one.header(), true).cpu);
    return ok ? 0 : 1;
}
