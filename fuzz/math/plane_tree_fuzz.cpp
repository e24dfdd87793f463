// Loads arbitrary bytes as a stored plane tree and, when it is accepted,
// walks it with point and segment queries: the loader must refuse anything
// that could make a walk read out of bounds or never end.
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/jolib/util/math/plane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A loaded blob sits on a 16-byte boundary; the fuzzer's buffer may not.
    std::vector<uint64_t> storage((size + 7) / 8 + 1, 0);
    std::memcpy(storage.data(), data, size);
    plane_tree* tree = plane_tree_fixup(storage.data(), size);
    if (tree == nullptr) {
        return 0;
    }
    const vector3 probes[] = {{0, 0, 0}, {0.5f, 0.5f, 0.5f}, {-3, 7, 2}, {100, -100, 1}};
    vector3 exit{0, 0, 0};
    for (const vector3& a : probes) {
        plane_tree_contains_point(*tree, a, 0.001f);
        for (const vector3& b : probes) {
            plane_tree_segment_query(*tree, a, b, &exit, 0.001f);
        }
    }
    return 0;
}
