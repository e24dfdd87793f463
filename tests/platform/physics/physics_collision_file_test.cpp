#include <cstring>

#include "physdata/physdata_write.h"
#include "platform/physics/physics_fixture.h"
#include "platform/physics/physics_shape_format.h"
#include "support/byte_image.h"

namespace {

TEST(physdata_collision_file, one_entry_without_pieces_matches_its_byte_image)
{
    physdata_collision_entry e;
    e.center_of_mass = {0, 0.5f, 0};
    e.shape = physdata_sphere(0.5f);
    std::vector<uint8_t> const bytes = physdata_write_collision_file(7, 0x1234, {e});
    // Header, one 64-byte entry, the tree size at 80, the tree at 96.
    std::vector<uint8_t> const list = physdata_write_shape(physdata_list({physdata_sphere(0.5f)}));
    std::vector<uint8_t> golden(96, 0);
    auto poke = [&](size_t at, auto v) { std::memcpy(golden.data() + at, &v, sizeof(v)); };
    poke(4, uint32_t{7});
    poke(8, uint32_t{0x1234});
    poke(12, uint32_t{1});
    poke(16, uint32_t{64});  // entry size
    poke(16 + 8, 1.0f);      // inertia row 0
    poke(16 + 8 + 16, 1.0f);
    poke(16 + 8 + 32, 1.0f);
    poke(16 + 44 + 4, 0.5f);  // centre y
    poke(80, static_cast<uint32_t>(list.size()));
    golden.insert(golden.end(), list.begin(), list.end());
    EXPECT_EQ(bytes, golden);
}

TEST(physdata_collision_file, pieces_are_referenced_from_their_entry_and_the_tree_reads_back)
{
    physdata_piece piece;
    piece.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    piece.triangles = {0, 1, 2, 0, 1, 3, 0, 2, 3, 1, 2, 3};
    piece.tetrahedra = {0, 1, 2, 3};
    piece.surface_id = 9;
    physdata_collision_entry first;
    first.pieces = {piece, physdata_piece{}};
    first.shape = physdata_box({1, 1, 1}, 0.01f);
    physdata_collision_entry second;
    second.shape = physdata_capsule({0, 0, 0}, {0, 1, 0}, 0.2f);
    std::vector<uint8_t> const bytes = physdata_write_collision_file(8, 5, {first, second});

    ASSERT_EQ(peek<uint32_t>(bytes, 12), 2u);
    size_t const e0 = 16;
    uint32_t const size0 = peek<uint32_t>(bytes, e0);
    EXPECT_EQ(size0 % 16, 0u);
    EXPECT_EQ(peek<uint32_t>(bytes, e0 + 4), 1u);   // has pieces
    EXPECT_EQ(peek<uint32_t>(bytes, e0 + 60), 2u);  // piece count
    uint64_t const vertex_ref = peek<uint64_t>(bytes, e0 + 64);
    uint64_t const triangle_ref = peek<uint64_t>(bytes, e0 + 72);
    uint64_t const tetra_ref = peek<uint64_t>(bytes, e0 + 80);
    EXPECT_EQ(peek<uint16_t>(bytes, e0 + 88), 9u);
    ASSERT_LT(vertex_ref, size0);
    EXPECT_EQ(peek<uint16_t>(bytes, e0 + vertex_ref), 4u);
    EXPECT_EQ(peek<float>(bytes, e0 + vertex_ref + 4 + 12), 1.0f);  // vertex 1 x
    EXPECT_EQ(peek<uint16_t>(bytes, e0 + triangle_ref), 4u);
    EXPECT_EQ(peek<uint16_t>(bytes, e0 + tetra_ref), 1u);
    EXPECT_EQ(peek<uint16_t>(bytes, e0 + tetra_ref + 2 + 6), 3u);  // last corner
    // The empty second piece has no lists.
    EXPECT_EQ(peek<uint64_t>(bytes, e0 + 96), 0xFFFFFFFFu);
    EXPECT_EQ(peek<uint64_t>(bytes, e0 + 104), 0xFFFFFFFFu);

    size_t const e1 = e0 + size0;
    EXPECT_EQ(peek<uint32_t>(bytes, e1 + 60), 0u);
    size_t const after = e1 + peek<uint32_t>(bytes, e1);
    uint32_t const tree_size = peek<uint32_t>(bytes, after);
    size_t const tree_at = (after + 4 + 15) / 16 * 16;
    ASSERT_EQ(tree_at + tree_size, bytes.size());
    hk_ref<hkpShape> list(hkp_shape_tree_read(bytes.data() + tree_at, tree_size, nullptr));
    ASSERT_NE(list.get(), nullptr);
    ASSERT_EQ(list->type(), HK_SHAPE_LIST);
    ASSERT_EQ(list->child_count(), 2u);
    EXPECT_EQ(static_cast<hkpListShape*>(list.get())->child(1)->type(), HK_SHAPE_CAPSULE);
}

TEST(physdata_blocks, code_block_blob_and_static_mesh_layouts)
{
    std::vector<uint8_t> const code{1, 2, 3};
    std::vector<uint8_t> const v300 = physdata_write_mopp_block(300, {1, 2, 3, 0.5f}, 1, code);
    ASSERT_EQ(v300.size(), 31u);
    EXPECT_EQ(peek<uint32_t>(v300, 0), 0x50504F4Du);
    EXPECT_EQ(peek<float>(v300, 20), 0.5f);
    EXPECT_EQ(peek<uint32_t>(v300, 24), 3u);
    EXPECT_EQ(v300[28], 1);
    std::vector<uint8_t> const v301 = physdata_write_mopp_block(301, {0, 0, 0, 1}, 2, code);
    ASSERT_EQ(v301.size(), 35u);
    EXPECT_EQ(v301[28], 2);
    EXPECT_EQ(v301[32], 1);

    std::vector<uint8_t> const blob = physdata_write_collision_blob(code, {-1, -2, -3}, {4, 5, 6});
    ASSERT_EQ(blob.size(), 64u);  // 16 + 3 data bytes padded to 16 + 24 box bytes padded to 32
    EXPECT_EQ(peek<uint32_t>(blob, 0), 3u);
    EXPECT_EQ(blob[16], 1);
    EXPECT_EQ(peek<float>(blob, 32), -1.0f);
    EXPECT_EQ(peek<float>(blob, 52), 6.0f);

    std::vector<uint8_t> const mesh = physdata_write_static_mesh({{0, 0, 0}, {2, 0, 0}, {0, 1, 3}}, {0, 1, 2}, v301);
    EXPECT_EQ(peek<uint32_t>(mesh, 0), 3u);
    EXPECT_EQ(peek<uint32_t>(mesh, 48), 3u);  // index count after the padded vertices
    EXPECT_EQ(peek<uint16_t>(mesh, 52 + 4), 2u);
    size_t const blob_at = 64;
    EXPECT_EQ(peek<uint32_t>(mesh, blob_at), static_cast<uint32_t>(v301.size()));
    size_t const box_at = blob_at + 16 + (v301.size() + 15) / 16 * 16;
    EXPECT_EQ(peek<float>(mesh, box_at + 12), 2.0f);  // box max x
    EXPECT_EQ(peek<float>(mesh, box_at + 20), 3.0f);  // box max z
}

}  // namespace
