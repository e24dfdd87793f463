// Writes a few valid plane trees into the folder given on the command line:
// the seed corpus of the plane tree fuzz target.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "math/plane_tree_writer.h"

namespace {

// Saves a tree after checking that the loader accepts it: a seed the loader
// refuses would only exercise the first check.
bool save(const std::filesystem::path& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::vector<uint64_t> copy((bytes.size() + 7) / 8, 0);
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    if (plane_tree_fixup(copy.data(), bytes.size()) == nullptr) {
        std::fprintf(stderr, "%s: the loader refuses the written tree\n", name.c_str());
        return false;
    }
    return write_seed(dir, name, bytes);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    const std::filesystem::path& dir = *folder;

    // One half space: y >= 0.
    const auto half_space = plane_tree_writer::write({{{0, 1, 0}, 0}}, {{0, 0, 0}});
    // A slab 0 <= y <= 10.
    const auto slab = plane_tree_writer::write({{{0, 1, 0}, 0}, {{0, -1, 0}, 10}}, {{0, 0, 1}, {1, 0, 0}});
    // A unit cube: a chain of six front children.
    std::vector<plane> faces{{{1, 0, 0}, 1},  {{-1, 0, 0}, 1}, {{0, 1, 0}, 1},
                             {{0, -1, 0}, 1}, {{0, 0, 1}, 1},  {{0, 0, -1}, 1}};
    std::vector<plane_tree_node> chain;
    for (uint16_t i = 0; i < 6; ++i) {
        chain.push_back({i, 0, static_cast<uint16_t>(i + 1 < 6 ? i + 1 : 0)});
    }
    const auto cube = plane_tree_writer::write(faces, chain);
    // Two rooms joined on x = 0: both sides of the root lead on to more planes,
    // and both share the floor node.
    const auto rooms = plane_tree_writer::write({{{1, 0, 0}, 0}, {{0, 0, 1}, 5}, {{0, 0, -1}, 5}, {{0, 1, 0}, 0}},
                                                {{0, 1, 2}, {1, 0, 3}, {2, 0, 3}, {3, 0, 0}});
    const bool ok = save(dir, "half_space.bin", half_space) && save(dir, "slab.bin", slab) &&
                    save(dir, "cube.bin", cube) && save(dir, "rooms.bin", rooms);
    return ok ? 0 : 1;
}
