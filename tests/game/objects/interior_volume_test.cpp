// The point test of interior volumes: the box and the plane tree, both with
// the tolerance of 0.0001.
#include "game/objects/interior_volume.h"

#include <gtest/gtest.h>

#include <cstring>

#include "lib/jolib/util/math/plane.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

TEST(interior_volume, a_point_lies_in_the_box_and_the_plane_tree)
{
    // One plane: normal (-1, 0, 0) through the origin keeps x <= 0.
    uint64_t storage[8] = {};
    auto* const blob = reinterpret_cast<uint8_t*>(storage);
    put_le32(blob, 1);      // planes
    put_le32(blob + 4, 1);  // nodes
    put_le_f32(blob + 32, -1.0f);
    put_le_f32(blob + 36, 0.0f);
    put_le_f32(blob + 40, 0.0f);
    put_le_f32(blob + 44, 0.0f);
    const plane_tree* const tree = plane_tree_fixup(blob, sizeof(storage));  // node 0: plane 0, no children
    ASSERT_NE(tree, nullptr);

    interior_volume volume;
    volume.box = bbox{{-10.0f, -10.0f, -10.0f}, {10.0f, 10.0f, 10.0f}};
    struct row {
        const char* what;
        vector3 point;
        bool with_tree;
        bool inside;
    };
    const row rows[] = {
        {"in the box", {5.0f, 0.0f, 0.0f}, false, true},
        {"on the box within the tolerance", {-10.00005f, 0.0f, 10.00005f}, false, true},
        {"past it", {-10.001f, 0.0f, 0.0f}, false, false},
        {"in the box, in front of the plane", {-5.0f, 0.0f, 0.0f}, true, true},
        {"in the box, behind the plane", {5.0f, 0.0f, 0.0f}, true, false},
        {"behind the plane within the tolerance", {0.00005f, 0.0f, 0.0f}, true, true},
        {"past the tolerance", {0.001f, 0.0f, 0.0f}, true, false},
        {"in front of the plane, out of the box", {-20.0f, 0.0f, 0.0f}, true, false},
    };
    for (const row& r : rows) {
        volume.tree = r.with_tree ? tree : nullptr;
        EXPECT_EQ(interior_volume_contains_point(&volume, r.point), r.inside) << r.what;
    }
    EXPECT_FALSE(interior_volume_contains_point(nullptr, vector3{0.0f, 0.0f, 0.0f}));
}

}  // namespace
