// Writes pegs that reach the bitmap manager's paths: versions of one name in
// several widths, a full-size and low-resolution pair, animations, and a
// name given twice in one peg. The first byte of each seed is the fuzz
// target's own (persistent flag and clock).
#include <optional>
#include <vector>

#include "content_write/peg_write.h"
#include "fuzz_seeds.h"

namespace {

peg_group_desc still(const char* name, uint16_t side, uint16_t flags)
{
    peg_group_desc g;
    g.name = name;
    g.frames.push_back({side, side, PEG_FORMAT_A8, 1, flags, std::vector<uint8_t>(size_t{side} * side, 5)});
    return g;
}

peg_group_desc animation(const char* name, size_t frames)
{
    peg_group_desc g;
    g.name = name;
    g.fps = 10;
    for (size_t i = 0; i < frames; ++i) {
        g.frames.push_back({2, 2, PEG_FORMAT_A8, 1, 0, std::vector<uint8_t>(4, static_cast<uint8_t>(i))});
    }
    return g;
}

std::vector<uint8_t> seed(uint8_t first, const std::vector<peg_group_desc>& groups)
{
    peg_memory memory = peg_memory_header(groups);
    std::vector<uint8_t> bytes = peg_write_memory(memory.header(), true).cpu;
    bytes.insert(bytes.begin(), first);
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    bool ok = write_seed(*folder, "widths.cpeg_pc",
                         seed(0, {still("a.tga", 16, 0), still("a.tga", 4, 0), still("a.tga", 32, 0)}));
    ok &= write_seed(*folder, "partners.cpeg_pc",
                     seed(1, {still("p.tga", 4, PEG_ENTRY_LOW_RES), still("p.tga", 16, PEG_ENTRY_HAS_LOW_RES)}));
    ok &= write_seed(*folder, "animations.cpeg_pc",
                     seed(3, {animation("fire.tga", 3), still("after.tga", 4, 0), animation("fire.tga", 4)}));
    ok &= write_seed(*folder, "full_size_alone.cpeg_pc",
                     seed(2, {still("q.tga", 8, 0), still("q.tga", 16, PEG_ENTRY_HAS_LOW_RES)}));
    return ok ? 0 : 1;
}
