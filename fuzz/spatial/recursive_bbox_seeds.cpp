// Writes a few stored bounding-box trees, built by recursive_bbox_build, into
// the folder given on the command line: the seed corpus of the tree fuzz
// target.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/spatial/recursive_bbox.h"
#include "lib/jolib/util/start/jolib.h"

namespace {

struct box_item {
    vector3 min;
    vector3 max;
    uint32_t id;
};

// Builds a tree of `items` with item data of item_size bytes (the item's box
// first when it fits) and saves the block after checking that relocation
// accepts it: a refused seed would only exercise the first check. The links
// are cleared first, so that the seeds are the same bytes on every run.
bool save(const std::filesystem::path& dir, const std::string& name, const std::vector<box_item>& items,
          uint64_t item_size, const recursive_bbox_split_settings* settings, v_allocator* blocks)
{
    if (!recursive_bbox_begin(static_cast<uint32_t>(items.size()), item_size)) {
        return false;
    }
    std::vector<uint8_t> data(item_size);
    for (const box_item& it : items) {
        std::memset(data.data(), static_cast<int>(it.id & 0xFF), data.size());
        std::memcpy(data.data(), &it, std::min<uint64_t>(item_size, sizeof it));
        recursive_bbox_input in{};
        in.min = it.min;
        in.max = it.max;
        in.data = data.data();
        recursive_bbox_add(in);
    }
    uint64_t size = 0;
    recursive_bbox* const tree = recursive_bbox_build(&size, settings, blocks);
    if (tree == nullptr) {
        std::fprintf(stderr, "%s: the build failed\n", name.c_str());
        return false;
    }
    recursive_bbox_clear_links(tree);
    std::vector<uint64_t> copy(size / 8 + 1, 0);
    std::memcpy(copy.data(), tree, size);
    uint64_t offset = 0;
    if (recursive_bbox_relocate(copy.data(), size, &offset, nullptr, nullptr) == nullptr || offset != size) {
        std::fprintf(stderr, "%s: relocation refuses the written tree\n", name.c_str());
        return false;
    }
    return write_seed(dir, name, tree, size);
}

std::vector<box_item> random_items(int count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-100.0f, 100.0f);
    std::uniform_real_distribution<float> extent(0.0f, 8.0f);
    std::vector<box_item> items;
    for (int i = 0; i < count; ++i) {
        const vector3 lo{pos(rng), pos(rng), pos(rng)};
        items.push_back({lo, lo + vector3{extent(rng), extent(rng), extent(rng)}, static_cast<uint32_t>(i)});
    }
    return items;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    const std::filesystem::path& dir = *folder;

    static std::vector<uint8_t> scratch_block(1 << 20);
    static std::vector<uint8_t> blocks_block(1 << 20);
    mempool scratch(scratch_block.data(), scratch_block.size(), "seed build", 16, 0);
    mempool blocks(blocks_block.data(), blocks_block.size(), "seed blocks", 16, 0);
    jolib_set_default_pool(&scratch);

    // A chain of points spread geometrically: a deep, lopsided tree.
    std::vector<box_item> chain;
    float x = 1.0f;
    for (uint32_t i = 0; i < 40; ++i, x *= 1.6f) {
        chain.push_back({{x, 0, 0}, {x, 1, 1}, i});
    }
    recursive_bbox_split_settings fine;
    fine.min_items = 1;
    fine.min_extent = 0.0f;

    const bool ok = save(dir, "empty.bin", {}, 8, nullptr, &blocks) &&
                    save(dir, "one_leaf.bin", random_items(3, 1), sizeof(box_item), nullptr, &blocks) &&
                    save(dir, "boxes.bin", random_items(60, 2), sizeof(box_item), nullptr, &blocks) &&
                    save(dir, "ids.bin", random_items(120, 3), 8, nullptr, &blocks) &&
                    save(dir, "odd_items.bin", random_items(30, 4), 5, &fine, &blocks) &&
                    save(dir, "chain.bin", chain, sizeof(box_item), &fine, &blocks);
    jolib_set_default_pool(nullptr);
    return ok ? 0 : 1;
}
