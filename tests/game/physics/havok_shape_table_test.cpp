// The shape table: the free stack, the box maker, child filter copies,
// geometry extraction, and collision files and parking blobs loaded from the
// project's writer, good and malformed.
#include "game/physics/havok_shape_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "physdata/physdata_write.h"
#include "physics_test_world.h"

namespace {

using physics_test::physics_fixture;

template <class T>
void poke(std::vector<uint8_t>& bytes, size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

template <class T>
T peek(const std::vector<uint8_t>& bytes, size_t at)
{
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

using shape_table = physics_fixture;

hkpShape* sphere()
{
    return new hkpSphereShape(0.5f);
}

TEST_F(shape_table, fills_to_5000_refuses_the_next_and_reuses_a_released_index)
{
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < HAVOK_SHAPE_TABLE_SIZE; ++i) {
        indices.push_back(havok_shape_register(sphere(), nullptr, nullptr, i % 2 == 0));
        ASSERT_EQ(indices.back(), i);
    }
    hk_ref<hkpShape> extra(sphere());
    EXPECT_EQ(havok_shape_register(extra.get(), nullptr, nullptr, false), -1);
    havok_shape_release(1234);
    havok_shape_release(1234);  // already free
    havok_shape_release(-1);
    havok_shape_release(HAVOK_SHAPE_TABLE_SIZE);
    EXPECT_EQ(havok_shape_table_used(), HAVOK_SHAPE_TABLE_SIZE - 1);
    EXPECT_EQ(havok_shape_register(sphere(), nullptr, nullptr, false), 1234);
    EXPECT_EQ(havok_shape_from_index(HAVOK_SHAPE_TABLE_SIZE), nullptr);
    EXPECT_EQ(havok_shape_child_count(-3), 0);

    const int32_t persistent = havok_shape_table_persistent_used();
    EXPECT_EQ(persistent, HAVOK_SHAPE_TABLE_SIZE / 2 - 1) << "1234 came back without the flag";
    havok_shape_release_all(true);
    EXPECT_EQ(havok_shape_table_used(), persistent);
    EXPECT_EQ(havok_shape_table_persistent_used(), persistent);
    EXPECT_NE(havok_shape_from_index(0), nullptr);
    EXPECT_EQ(havok_shape_from_index(1), nullptr);
    havok_shape_release_all(false);
    EXPECT_EQ(havok_shape_table_used(), 0);
    EXPECT_EQ(havok_shape_table_persistent_used(), 0);
}

TEST_F(shape_table, the_box_maker_keeps_boxes_near_the_identity)
{
    const quaternion identity{0, 0, 0, 1};
    hk_ref<hkpShape> flat(havok_box_shape_create(identity, {0, 0, 0.0005f}, {1, 0, 2}));
    ASSERT_EQ(flat->type(), HK_SHAPE_BOX);
    const vector3 half = static_cast<hkpBoxShape*>(flat.get())->half_extents();
    EXPECT_EQ(half.x, 1.0f);
    EXPECT_EQ(half.y, 0.01f);
    EXPECT_EQ(static_cast<hkpBoxShape*>(flat.get())->convex_radius(), 0.005f);

    hk_ref<hkpShape> moved(havok_box_shape_create(identity, {0, 0, 0.002f}, {1, 0, 2}));
    ASSERT_EQ(moved->type(), HK_SHAPE_CONVEX_VERTICES);
    const auto* const hull = static_cast<hkpConvexVerticesShape*>(moved.get());
    ASSERT_EQ(hull->vertices().size(), 8u);
    ASSERT_EQ(hull->planes().size(), 6u);
    for (const vector3& v : hull->vertices()) {
        EXPECT_EQ(v.y, 0.0f) << "a flat side: the zero half extent is not raised";
    }
    for (const plane& p : hull->planes()) {
        for (const vector3& v : hull->vertices()) {
            EXPECT_LE(vector3_dot(p.normal, v) + p.d, 1e-5f) << "every corner lies inside every face";
        }
    }
}

TEST_F(shape_table, geometry_of_boxes_and_capsules)
{
    hk_ref<hkpShape> a(new hkpBoxShape({1, 1, 1}));
    hk_ref<hkpShape> b(new hkpBoxShape({1, 2, 3}));
    hk_ref<hkpShape> moved(new hkpConvexTranslateShape(b.get(), {10, 0, 0}));
    hk_ref<hkpShape> list(new hkpListShape({a.get(), moved.get()}));
    const int32_t index = havok_shape_register(list.get(), nullptr, nullptr, false);
    list->add_reference();  // the table took the one registered

    vector3 vertex_store[32];
    uint16_t tetra_store[32][4];
    uint16_t tri_store[32][3];
    havok_vertex_list vertices{vertex_store, 0, 32};
    havok_tetrahedron_list tetrahedra{tetra_store, 0, 32};
    havok_triangle_list triangles{tri_store, 0, 32};
    EXPECT_TRUE(havok_shape_table_geometry(&vertices, &tetrahedra, &triangles, nullptr, index));
    EXPECT_EQ(vertices.count, 16);
    EXPECT_EQ(tetrahedra.count, 12);
    EXPECT_EQ(triangles.count, 24);
    EXPECT_EQ(tetra_store[6][0], 8) << "the second box's indices follow its vertices";
    EXPECT_EQ(tri_store[12][2], 10);
    EXPECT_FLOAT_EQ(vertex_store[8].x, 11.0f);
    EXPECT_FLOAT_EQ(vertex_store[8].z, -3.0f);

    // A list too small for the second box: cut, and said so.
    havok_triangle_list short_list{tri_store, 0, 14};
    EXPECT_FALSE(havok_shape_table_geometry(&vertices, nullptr, &short_list, nullptr, index));
    EXPECT_EQ(short_list.count, 14);

    // A capsule 1 m long with a radius of 0.3: k = 4, five spheres.
    hk_ref<hkpShape> capsule(new hkpCapsuleShape({0, 0, 0}, {0, 1, 0}, 0.3f));
    vector4 sphere_store[8];
    havok_sphere_list spheres{sphere_store, 0, 8};
    EXPECT_TRUE(havok_shape_geometry(nullptr, nullptr, nullptr, &spheres, capsule.get()));
    ASSERT_EQ(spheres.count, 5u);
    EXPECT_FLOAT_EQ(sphere_store[4].y, 1.0f);
    EXPECT_FLOAT_EQ(sphere_store[2].w, 0.3f);
    EXPECT_TRUE(havok_shape_geometry(&vertices, nullptr, nullptr, nullptr, capsule.get()));
    ASSERT_EQ(vertices.count, 2);
    EXPECT_FLOAT_EQ(vertex_store[0].y, -0.3f);
    EXPECT_FLOAT_EQ(vertex_store[1].y, 1.3f);
}

TEST_F(shape_table, copies_with_filters_match_the_children_and_keep_the_tree)
{
    hk_ref<hkpShape> box(new hkpBoxShape({1, 1, 1}));
    hk_ref<hkpShape> list(new hkpListShape({box.get(), box.get()}));
    hk_ref<hkpShape> tree(new hkpMoppBvTreeShape(list.get(), {7, 8, 9}));
    tree->add_reference();
    const int32_t index = havok_shape_register(tree.get(), nullptr, nullptr, false);
    const uint32_t words[] = {0x10025, 0x20026};
    EXPECT_EQ(havok_shape_copy_with_filters(index, words, 1), nullptr);
    hk_ref<hkpShape> copy(havok_shape_copy_with_filters(index, words, 2));
    ASSERT_NE(copy.get(), nullptr);
    ASSERT_EQ(copy->type(), HK_SHAPE_MOPP);
    EXPECT_EQ(static_cast<hkpMoppBvTreeShape*>(copy.get())->code(), (std::vector<uint8_t>{7, 8, 9}));
    std::vector<uint32_t> got;
    havok_list_shape_get_filters(&got, 0, 2, static_cast<const hkpListShape*>(hk_shape_container_root(copy.get())));
    EXPECT_EQ(got, (std::vector<uint32_t>{0x10025, 0x20026}));
    EXPECT_EQ(static_cast<hkpListShape*>(list.get())->child_filter_info(0), 0xFFFFFFFFu) << "the entry is untouched";

    ASSERT_TRUE(havok_shape_set_convex_radius(index, 0.01f));
    const auto* const rebuilt =
        static_cast<const hkpListShape*>(hk_shape_container_root(havok_shape_from_index(index)));
    EXPECT_EQ(static_cast<const hkpBoxShape*>(rebuilt->child(1))->convex_radius(), 0.01f);
    EXPECT_EQ(havok_shape_from_index(index)->type(), HK_SHAPE_MOPP);
}

physdata_collision_entry entry(const physdata_shape& shape, uint16_t surface)
{
    physdata_collision_entry e;
    e.inertia = {{2, 0, 0}, {0, 3, 0}, {0, 0, 4}};
    e.center_of_mass = {0, 0.25f, 0};
    physdata_piece piece;
    piece.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    piece.triangles = {0, 1, 2};
    piece.surface_id = surface;
    e.pieces = {piece, physdata_piece{}};
    e.shape = shape;
    return e;
}

std::vector<uint8_t> two_entry_file()
{
    return physdata_write_collision_file(8, 0x77,
                                         {entry(physdata_box({1, 1, 1}, 0.01f), 4), entry(physdata_sphere(0.5f), 6)});
}

TEST_F(shape_table, a_collision_file_registers_every_child_with_its_records)
{
    std::vector<uint8_t> bytes = two_entry_file();
    uint32_t value = 0;
    int32_t indices[2] = {-2, -2};
    int32_t count = 0;
    ASSERT_TRUE(havok_collision_file_load(&value, bytes.data(), bytes.size(), indices, 2, &count, true));
    EXPECT_EQ(value, 0x77u);
    EXPECT_EQ(count, 2);
    ASSERT_NE(indices[0], -1);
    EXPECT_EQ(havok_shape_from_index(indices[0])->type(), HK_SHAPE_BOX);
    EXPECT_EQ(havok_shape_from_index(indices[1])->type(), HK_SHAPE_SPHERE);
    uint8_t* const record_a = havok_shape_piece_info(indices[0]);
    EXPECT_EQ(record_a, bytes.data() + 16);
    EXPECT_EQ(havok_shape_body_info(indices[0]), record_a + 8);
    float inertia_y = 0;
    std::memcpy(&inertia_y, havok_shape_body_info(indices[0]) + 16, sizeof(float));
    EXPECT_EQ(inertia_y, 3.0f);
    // The first piece's vertex list reference is an address now.
    EXPECT_EQ(peek<uint64_t>(bytes, 16 + 64),
              reinterpret_cast<uintptr_t>(record_a) + peek<uint32_t>(two_entry_file(), 16 + 64));
    EXPECT_EQ(peek<uint16_t>(bytes, 16 + 64 + HAVOK_PIECE_SURFACE_OFFSET), 4);
    EXPECT_EQ(havok_shape_table_persistent_used(), 2);
    const bbox* const box = havok_shape_aabb(indices[0]);
    ASSERT_NE(box, nullptr);
    EXPECT_NEAR(box->max.x, 1.01f, 1e-5f);

    // Loaded again, the relocated buffer is refused cleanly.
    const std::vector<uint8_t> relocated = bytes;
    EXPECT_FALSE(havok_collision_file_load(&value, bytes.data(), bytes.size(), nullptr, 0, nullptr, false));
    EXPECT_EQ(bytes, relocated);
    EXPECT_EQ(havok_shape_table_used(), 2);
}

TEST_F(shape_table, a_short_index_array_or_a_full_table_still_registers_what_fits)
{
    std::vector<uint8_t> bytes = two_entry_file();
    int32_t index = -2;
    EXPECT_FALSE(havok_collision_file_load(nullptr, bytes.data(), bytes.size(), &index, 1, nullptr, false));
    EXPECT_NE(index, -1);
    EXPECT_EQ(havok_shape_table_used(), 2) << "the second child stays registered, its index unreported";

    havok_shape_release_all(false);
    for (int32_t i = 0; i < HAVOK_SHAPE_TABLE_SIZE - 1; ++i) {
        havok_shape_register(sphere(), nullptr, nullptr, false);
    }
    std::vector<uint8_t> again = two_entry_file();
    int32_t indices[2];
    EXPECT_TRUE(havok_collision_file_load(nullptr, again.data(), again.size(), indices, 2, nullptr, false));
    EXPECT_NE(indices[0], -1);
    EXPECT_EQ(indices[1], -1);
}

TEST_F(shape_table, malformed_collision_files_and_parking_blobs_change_nothing)
{
    const std::vector<uint8_t> good = two_entry_file();
    const uint32_t entry0 = peek<uint32_t>(good, 16);
    const uint32_t entry1 = peek<uint32_t>(good, 16 + entry0);
    const size_t stored = 16 + entry0 + entry1;
    struct bad {
        const char* what;
        size_t at;  // SIZE_MAX: cut the file to `value` bytes
        uint32_t value;
    };
    const bad cases[] = {
        {"header cut short", SIZE_MAX, 12},
        {"version 6", 4, 6},
        {"an entry size of 0", 16, 0},
        {"an entry past the end", 16, 0x100000},
        {"a piece count past the entry", 16 + 60, 1000},
        {"a piece reference outside its entry", 16 + 64, entry0 + 64},
        {"the stored shape past the buffer", stored, 0x100000},
    };
    for (const bad& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.at == SIZE_MAX) {
            bytes.resize(c.value);
        } else {
            poke<uint32_t>(bytes, c.at, c.value);
        }
        const std::vector<uint8_t> before = bytes;
        EXPECT_FALSE(havok_collision_file_load(nullptr, bytes.data(), bytes.size(), nullptr, 0, nullptr, false))
            << c.what;
        EXPECT_EQ(bytes, before) << c.what;
        EXPECT_EQ(havok_shape_table_used(), 0) << c.what;
    }
    // A stored shape that is no list, and a list with fewer children than
    // entries.
    for (const physdata_shape& shape : {physdata_sphere(1.0f), physdata_list({physdata_sphere(1.0f)})}) {
        std::vector<uint8_t> bytes = good;
        const std::vector<uint8_t> tree = physdata_write_shape(shape);
        const size_t tree_at = (stored + 4 + 15) / 16 * 16;
        bytes.resize(tree_at);
        bytes.insert(bytes.end(), tree.begin(), tree.end());
        poke<uint32_t>(bytes, stored, static_cast<uint32_t>(tree.size()));
        EXPECT_FALSE(havok_collision_file_load(nullptr, bytes.data(), bytes.size(), nullptr, 0, nullptr, false));
        EXPECT_EQ(havok_shape_table_used(), 0);
    }

    std::vector<physdata_shape> spots;
    spots.push_back(physdata_transform(physdata_box({1, 1, 2}, 0), {4, 0, 0}, {0, 0, 0, 1}, 17));
    const std::vector<uint8_t> blob = physdata_write_parking_blob(physdata_tree(physdata_list(spots), {1, 2}));
    hkpShape* shape = nullptr;
    size_t consumed = 0;
    ASSERT_TRUE(havok_load_mopp_shape(&shape, blob.data(), blob.size(), &consumed));
    EXPECT_EQ(consumed, blob.size());
    ASSERT_NE(shape, nullptr);
    shape->remove_reference();

    std::vector<uint8_t> past = blob;
    poke<uint32_t>(past, 0, peek<uint32_t>(blob, 0) + 16);
    const std::vector<uint8_t> not_placed =
        physdata_write_parking_blob(physdata_tree(physdata_list({physdata_box({1, 1, 2}, 0)}), {1, 2}));
    for (const std::vector<uint8_t>* bytes : std::vector<const std::vector<uint8_t>*>{&past, &not_placed}) {
        EXPECT_FALSE(havok_load_mopp_shape(&shape, bytes->data(), bytes->size(), &consumed));
        EXPECT_EQ(shape, nullptr);
    }
    const uint32_t empty = 0;
    EXPECT_TRUE(havok_load_mopp_shape(&shape, &empty, sizeof(empty), &consumed));
    EXPECT_EQ(shape, nullptr);
    EXPECT_EQ(consumed, 4u);
}

}  // namespace
