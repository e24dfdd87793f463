// Relocates arbitrary bytes as a stored bounding-box tree and, when they are
// accepted, runs every query shape over it: relocation must refuse anything
// that could make a walk read outside the block or run away.
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/jolib/util/spatial/recursive_bbox.h"

namespace {

struct fuzz_state {
    uint64_t item_size;
    uint64_t items;
    uint64_t visits;
};

// Items of 24 bytes or more carry their box in their first bytes; smaller
// ones get a box of their first byte.
bool item_box(const void* item, vector3* min, vector3* max, void* user)
{
    const auto* state = static_cast<const fuzz_state*>(user);
    if (state->item_size >= 24) {
        std::memcpy(min, item, sizeof *min);
        std::memcpy(max, static_cast<const uint8_t*>(item) + 12, sizeof *max);
        return true;
    }
    const float v = static_cast<float>(*static_cast<const uint8_t*>(item));
    *min = {v - 1.0f, v - 1.0f, v - 1.0f};
    *max = {v + 1.0f, v + 1.0f, v + 1.0f};
    return (v != 255.0f);
}

bool visit(const void* item, void* user, const void*)
{
    auto* state = static_cast<fuzz_state*>(user);
    uint8_t last = 0;
    std::memcpy(&last, static_cast<const uint8_t*>(item) + state->item_size - 1, 1);
    state->visits += last;
    return true;
}

void count_item(void* item, void* user)
{
    auto* state = static_cast<fuzz_state*>(user);
    ++state->items;
    // Relocation hands out writable items: touch both ends.
    auto* bytes = static_cast<uint8_t*>(item);
    bytes[0] ^= 0;
    bytes[state->item_size - 1] ^= 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A loaded block sits on a 16-byte boundary; the fuzzer's buffer may not.
    std::vector<uint64_t> storage(size / 8 + 1, 0);
    if (size != 0) {
        std::memcpy(storage.data(), data, size);
    }
    uint64_t item_size = 0;
    if (size >= 8) {
        std::memcpy(&item_size, data, sizeof item_size);
    }
    fuzz_state state{item_size, 0, 0};
    uint64_t offset = 0;
    const recursive_bbox* tree = recursive_bbox_relocate(storage.data(), size, &offset, count_item, &state);
    if (tree == nullptr) {
        return 0;
    }
    const vector3 probes[] = {{0, 0, 0}, {1, 2, 3}, {-50, 10, 40}, {200, -3, 7}};
    for (const vector3& a : probes) {
        recursive_bbox_query_point(*tree, a, item_box, visit, &state);
        recursive_bbox_query_sphere(*tree, a, 30.0f, item_box, visit, &state);
        recursive_bbox_query_circle_xz(*tree, a, 30.0f, item_box, visit, &state);
        recursive_bbox_query_shell(*tree, a, 60.0f, 20.0f, item_box, visit, &state);
        for (const vector3& b : probes) {
            recursive_bbox_query_box(*tree, a, b, item_box, visit, &state);
            recursive_bbox_query_segment(*tree, a, b, item_box, visit, &state);
        }
    }
    return 0;
}
