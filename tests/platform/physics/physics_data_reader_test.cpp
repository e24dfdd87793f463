#include <cmath>
#include <cstring>
#include <functional>

#include "physdata/physdata_write.h"
#include "platform/physics/physics_data.h"
#include "platform/physics/physics_fixture.h"
#include "support/byte_image.h"
#include "support/debug_capture.h"

namespace {

uint64_t address_of(const void* p)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

/// Every strict prefix of `bytes` (in its own exactly sized heap block, so
/// that AddressSanitizer sees any read past it) must be refused by `read`
/// and left as it was.
void expect_every_prefix_refused(const std::vector<uint8_t>& bytes,
                                 const std::function<bool(std::vector<uint8_t>&)>& read)
{
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        std::vector<uint8_t> const before = prefix;
        EXPECT_FALSE(read(prefix)) << "prefix of " << n << " bytes";
        EXPECT_EQ(prefix, before) << "prefix of " << n << " bytes";
    }
}

// ---- tree code blocks ----

TEST(physics_data_mopp_block, versions_place_the_code_and_build_type_as_stored)
{
    // Version 300 by hand: tag, version, offset (1, 2, 3), scale 0.5, size 3,
    // then the code at +28; its build type is always 1.
    std::vector<uint8_t> v300(31, 0);
    poke<uint32_t>(v300, 0, 0x50504F4D);
    poke<uint32_t>(v300, 4, 300);
    poke<float>(v300, 8, 1.0f);
    poke<float>(v300, 12, 2.0f);
    poke<float>(v300, 16, 3.0f);
    poke<float>(v300, 20, 0.5f);
    poke<uint32_t>(v300, 24, 3);
    v300[28] = 0;  // first code byte, not a build type
    v300[29] = 7;
    v300[30] = 9;
    hkp_mopp_code code;
    ASSERT_TRUE(hkp_mopp_block_read(v300.data(), v300.size(), code));
    EXPECT_EQ(code.build_type, BUILT_WITHOUT_CHUNK_SUBDIVISION);
    EXPECT_EQ(code.code, v300.data() + 28);
    EXPECT_EQ(code.code_size, 3u);
    EXPECT_EQ(code.offset[2], 3.0f);
    EXPECT_EQ(code.scale, 0.5f);

    std::vector<uint8_t> const v301 = physdata_write_mopp_block(301, {0, 0, 0, 1}, BUILD_NOT_SET, {4, 5});
    ASSERT_TRUE(hkp_mopp_block_read(v301.data(), v301.size(), code));
    EXPECT_EQ(code.build_type, BUILD_NOT_SET);
    EXPECT_EQ(code.code, v301.data() + 32);
    EXPECT_EQ(code.code[1], 5);
}

TEST(physics_data_mopp_block, malformed_blocks_are_refused)
{
    std::vector<uint8_t> const good = physdata_write_mopp_block(301, {0, 0, 0, 1}, 0, {1, 2, 3, 4});
    struct bad {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const bad cases[] = {
        {"tag", 0, 0x50504F4E},       {"version below 300", 4, 299},       {"code size 0", 24, 0},
        {"code past the end", 24, 5}, {"build type past the enum", 28, 3}, {"scale not finite", 20, 0x7FC00000},
    };
    for (const bad& c : cases) {
        std::vector<uint8_t> bytes = good;
        poke<uint32_t>(bytes, c.at, c.value);
        hkp_mopp_code code;
        debug_error_capture capture;
        EXPECT_FALSE(hkp_mopp_block_read(bytes.data(), bytes.size(), code, "zone.mopp")) << c.what;
        EXPECT_TRUE(capture.refused_once("zone.mopp", "malformed tree code block")) << c.what;
    }
    expect_every_prefix_refused(good, [](std::vector<uint8_t>& b) {
        hkp_mopp_code code;
        return hkp_mopp_block_read(b.data(), b.size(), code);
    });
}

// ---- collision blobs ----

TEST(physics_data_blob, pads_count_from_the_buffer_start)
{
    // An empty blob read at cursor 4 of a buffer: size at 4, pad to 16, no
    // data, vectors at 16, pad to 48.
    std::vector<uint8_t> bytes(48, 0);
    poke<uint32_t>(bytes, 4, 0);
    poke<float>(bytes, 16, -1.0f);
    poke<float>(bytes, 36, 6.0f);
    size_t cursor = 4;
    hkp_collision_blob blob;
    ASSERT_TRUE(hkp_collision_blob_read(bytes.data(), bytes.size(), cursor, blob));
    EXPECT_EQ(cursor, 48u);
    EXPECT_EQ(blob.size, 0u);
    EXPECT_EQ(blob.a.x, -1.0f);
    EXPECT_EQ(blob.b.z, 6.0f);

    std::vector<uint8_t> const written = physdata_write_collision_blob({1, 2, 3}, {-1, -2, -3}, {4, 5, 6});
    cursor = 0;
    ASSERT_TRUE(hkp_collision_blob_read(written.data(), written.size(), cursor, blob));
    EXPECT_EQ(cursor, written.size());
    EXPECT_EQ(blob.data, written.data() + 16);
    EXPECT_EQ(blob.size, 3u);
    EXPECT_EQ(blob.b.y, 5.0f);

    // A data size running past the buffer, and every truncation.
    std::vector<uint8_t> lying = written;
    poke<uint32_t>(lying, 0, 1000);
    cursor = 0;
    EXPECT_FALSE(hkp_collision_blob_read(lying.data(), lying.size(), cursor, blob));
    EXPECT_EQ(cursor, 0u);
    expect_every_prefix_refused(written, [](std::vector<uint8_t>& b) {
        size_t at = 0;
        hkp_collision_blob out;
        return hkp_collision_blob_read(b.data(), b.size(), at, out);
    });
}

// ---- static collision meshes ----

std::vector<uint8_t> quad_mesh_bytes(std::vector<vector3> vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}})
{
    return physdata_write_static_mesh(vertices, {0, 2, 1, 0, 3, 2},
                                      physdata_write_mopp_block(301, {0, 0, 0, 1}, 1, {0xAB, 0xCD}));
}

TEST(physics_data_static_mesh, written_mesh_reads_back_and_is_hit_where_written)
{
    std::vector<uint8_t> const bytes = quad_mesh_bytes();
    size_t cursor = 0;
    hkp_static_mesh mesh;
    ASSERT_TRUE(hkp_static_mesh_read(bytes.data(), bytes.size(), cursor, mesh));
    EXPECT_EQ(cursor, bytes.size());
    ASSERT_EQ(mesh.vertex_count, 4u);
    EXPECT_EQ(mesh.vertex(2).z, 5.0f);
    ASSERT_EQ(mesh.index_count, 6u);
    EXPECT_EQ(mesh.index(4), 3u);
    EXPECT_EQ(mesh.mopp.a.x, -5.0f);
    EXPECT_EQ(mesh.mopp.b.z, 5.0f);

    hk_ref<hkpShape> shape(hkp_static_mesh_build_shape(mesh, hk_default_mesh_radius));
    ASSERT_NE(shape.get(), nullptr);
    ASSERT_EQ(shape->type(), HK_SHAPE_MOPP);
    EXPECT_EQ(static_cast<hkpMoppBvTreeShape*>(shape.get())->code(), (std::vector<uint8_t>{0xAB, 0xCD}));
    const auto* const triangles = static_cast<const hkpExtendedMeshShape*>(hk_shape_container_root(shape.get()));
    EXPECT_EQ(triangles->child_count(), 2u);
    // The stored format has no attribute words: no triangle carries one.
    EXPECT_FALSE(triangles->triangle_has_attribute(0));
    EXPECT_FALSE(triangles->triangle_has_attribute(1));

    hkpRigidBodyCinfo ci;
    ci.shape = shape.get();
    ci.motion_type = MOTION_FIXED;
    hk_ref<hkpRigidBody> body(new hkpRigidBody(ci));
    hkpWorldRayCastInput in;
    in.from = {1, 3, 2};
    in.to = {1, -1, 2};
    hkpClosestRayHitCollector hit;
    hkpWorld::cast_ray_object(*body, in, hit);
    ASSERT_TRUE(hit.has_hit());
    EXPECT_NEAR(hit.hit().hit_fraction, 0.75f, 1e-4f);
    EXPECT_NEAR(hit.hit().normal.y, 1.0f, 1e-4f);
}

// The mesh is built with the caller's convex radius: a box dropped on it
// rests that far above the triangles. A radius that is not finite and >= 0
// builds nothing.
TEST(physics_data_static_mesh, the_mesh_takes_the_given_convex_radius)
{
    std::vector<uint8_t> const bytes = quad_mesh_bytes();
    size_t cursor = 0;
    hkp_static_mesh mesh;
    ASSERT_TRUE(hkp_static_mesh_read(bytes.data(), bytes.size(), cursor, mesh));
    for (const float bad : {-0.01f, NAN, INFINITY}) {
        debug_error_capture capture;
        EXPECT_EQ(hkp_static_mesh_build_shape(mesh, bad), nullptr) << bad;
    }
    for (const float radius : {0.005f, 0.05f}) {
        hk_ref<hkpShape> shape(hkp_static_mesh_build_shape(mesh, radius));
        ASSERT_NE(shape.get(), nullptr);
        hkpWorldCinfo wi;
        hk_ref<hkpWorld> world(new hkpWorld(wi));
        hkpRigidBodyCinfo ground;
        ground.shape = shape.get();
        ground.motion_type = MOTION_FIXED;
        hk_ref<hkpRigidBody> floor(new hkpRigidBody(ground));
        world->add_entity(floor.get());
        hk_ref<hkpShape> cube(new hkpBoxShape({0.25f, 0.25f, 0.25f}, 0.0f));
        hkpRigidBodyCinfo ci;
        ci.shape = cube.get();
        ci.position = {0, 1, 0};
        hk_ref<hkpRigidBody> box(new hkpRigidBody(ci));
        world->add_entity(box.get());
        for (int i = 0; i < 240; ++i) {
            world->step(1.0f / 60.0f);
        }
        EXPECT_NEAR(box->position().y - 0.25f, radius, 0.01f) << radius;
        world->remove_entity(box.get());
        world->remove_entity(floor.get());
    }
}

TEST(physics_data_static_mesh, index_count_follows_the_vertices_padded_to_16)
{
    // 5 vertices end the vertex block at 64: no pad. 4 end it at 52: 12.
    struct pad_case {
        size_t vertices;
        size_t index_count_at;
    };
    for (const pad_case& c : {pad_case{5, 64}, pad_case{4, 64}, pad_case{6, 80}}) {
        std::vector<vector3> vertices(c.vertices, vector3{0, 0, 0});
        vertices[1] = {1, 0, 0};
        vertices[2] = {0, 0, 1};
        std::vector<uint8_t> const bytes = quad_mesh_bytes(vertices);
        EXPECT_EQ(peek<uint32_t>(bytes, c.index_count_at), 6u) << c.vertices;
        size_t cursor = 0;
        hkp_static_mesh mesh;
        ASSERT_TRUE(hkp_static_mesh_read(bytes.data(), bytes.size(), cursor, mesh)) << c.vertices;
        EXPECT_EQ(mesh.indices, bytes.data() + c.index_count_at + 4);
    }
}

TEST(physics_data_static_mesh, malformed_meshes_are_refused)
{
    std::vector<uint8_t> const good = quad_mesh_bytes();
    // Vertices from 4, the index count at 64, indices from 68, the blob at 80.
    struct bad {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const bad cases[] = {
        {"vertex count past the end", 0, 0x40000000}, {"vertex not finite", 8, 0x7F800000},
        {"index count not triples", 64, 5},           {"index count past the end", 64, 0x7FFFFFFF},
        {"index past the vertices", 68, 0x00040000},  {"blob size past the end", 80, 0x1000},
    };
    for (const bad& c : cases) {
        std::vector<uint8_t> bytes = good;
        poke<uint32_t>(bytes, c.at, c.value);
        size_t cursor = 0;
        hkp_static_mesh mesh;
        debug_error_capture capture;
        EXPECT_FALSE(hkp_static_mesh_read(bytes.data(), bytes.size(), cursor, mesh, "ground.mesh")) << c.what;
        EXPECT_TRUE(capture.refused_once("ground.mesh", "malformed static collision mesh")) << c.what;
        EXPECT_EQ(cursor, 0u) << c.what;
    }
    expect_every_prefix_refused(good, [](std::vector<uint8_t>& b) {
        size_t at = 0;
        hkp_static_mesh mesh;
        return hkp_static_mesh_read(b.data(), b.size(), at, mesh);
    });

    // A mesh that reads but whose blob holds no code block builds no shape,
    // and neither does one without vertices.
    std::vector<uint8_t> bad_code = good;
    poke<uint32_t>(bad_code, 96, 0);  // the block's tag
    size_t cursor = 0;
    hkp_static_mesh mesh;
    ASSERT_TRUE(hkp_static_mesh_read(bad_code.data(), bad_code.size(), cursor, mesh));
    EXPECT_EQ(hkp_static_mesh_build_shape(mesh, hk_default_mesh_radius), nullptr);
    std::vector<uint8_t> const empty = physdata_write_static_mesh({}, {}, physdata_write_mopp_block(300, {}, 1, {1}));
    cursor = 0;
    ASSERT_TRUE(hkp_static_mesh_read(empty.data(), empty.size(), cursor, mesh));
    EXPECT_EQ(mesh.vertex_count, 0u);
    EXPECT_EQ(hkp_static_mesh_build_shape(mesh, hk_default_mesh_radius), nullptr);
}

// ---- collision files ----

physdata_piece tetra_piece(uint16_t surface)
{
    physdata_piece piece;
    piece.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    piece.triangles = {0, 1, 2, 0, 1, 3, 0, 2, 3, 1, 2, 3};
    piece.tetrahedra = {0, 1, 2, 3};
    piece.surface_id = surface;
    return piece;
}

std::vector<uint8_t> sample_collision_file()
{
    physdata_collision_entry first;
    first.inertia = {{2, 0, 0}, {0, 3, 0}, {0, 0, 4}};
    first.center_of_mass = {0, 0.25f, 0};
    first.pieces = {tetra_piece(9), physdata_piece{}};
    first.shape = physdata_box({1, 1, 1}, 0.01f);
    physdata_collision_entry second;
    second.shape = physdata_capsule({0, 0, 0}, {0, 1, 0}, 0.2f);
    return physdata_write_collision_file(8, 0x1234, {first, second});
}

TEST(physics_data_collision_file, written_file_reads_back_and_its_references_become_addresses)
{
    std::vector<uint8_t> bytes = sample_collision_file();
    hkp_collision_file file;
    ASSERT_TRUE(hkp_collision_file_read(bytes.data(), bytes.size(), file));
    hk_ref<hkpShape> shape(file.shape);
    EXPECT_EQ(file.version, 8u);
    EXPECT_EQ(file.value, 0x1234u);
    ASSERT_EQ(file.entries.size(), 2u);
    const hkp_collision_file_entry& e0 = file.entries[0];
    EXPECT_EQ(e0.record_a, bytes.data() + 16);
    EXPECT_EQ(e0.record_b, bytes.data() + 24);
    EXPECT_EQ(e0.flags, 1u);
    EXPECT_EQ(e0.inertia.uvec.y, 3.0f);
    EXPECT_EQ(e0.center_of_mass.y, 0.25f);
    ASSERT_EQ(e0.pieces.size(), 2u);
    const hkp_water_piece& p = e0.pieces[0];
    EXPECT_EQ(p.surface_id, 9u);
    ASSERT_EQ(p.vertex_count, 4u);
    EXPECT_EQ(p.vertex(3).z, 1.0f);
    ASSERT_EQ(p.triangle_count, 4u);
    EXPECT_EQ(p.triangle_index(3, 2), 3u);
    ASSERT_EQ(p.tetrahedron_count, 1u);
    EXPECT_EQ(p.tetrahedron_index(0, 3), 3u);
    // Relocated in place: the slots now hold the lists' addresses, 0 for none.
    EXPECT_EQ(peek<uint64_t>(bytes, 16 + 64), address_of(p.vertex_list));
    EXPECT_EQ(peek<uint64_t>(bytes, 16 + 72), address_of(p.triangle_list));
    EXPECT_EQ(peek<uint64_t>(bytes, 16 + 96), 0u);
    EXPECT_EQ(e0.pieces[1].vertex_list, nullptr);
    EXPECT_TRUE(file.entries[1].pieces.empty());

    ASSERT_NE(shape.get(), nullptr);
    ASSERT_EQ(shape->type(), HK_SHAPE_LIST);
    EXPECT_EQ(static_cast<hkpListShape*>(shape.get())->child(0)->type(), HK_SHAPE_BOX);
    EXPECT_EQ(static_cast<hkpListShape*>(shape.get())->child(1)->type(), HK_SHAPE_CAPSULE);

    // The same bytes again: the slots are addresses now, no longer offsets.
    hkp_collision_file again;
    EXPECT_FALSE(hkp_collision_file_read(bytes.data(), bytes.size(), again));
}

TEST(physics_data_collision_file, file_without_a_stored_shape_reads_with_none)
{
    std::vector<uint8_t> bytes = physdata_write_collision_file(7, 3, {});
    bytes.resize(20);  // header and a stored size of 0
    poke<uint32_t>(bytes, 16, 0);
    hkp_collision_file file;
    ASSERT_TRUE(hkp_collision_file_read(bytes.data(), bytes.size(), file));
    EXPECT_EQ(file.value, 3u);
    EXPECT_EQ(file.shape, nullptr);
}

TEST(physics_data_collision_file, malformed_files_are_refused_untouched)
{
    std::vector<uint8_t> const good = sample_collision_file();
    uint32_t const entry0 = peek<uint32_t>(good, 16);
    size_t const after = 16 + entry0 + peek<uint32_t>(good, 16 + entry0);
    struct bad {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const bad cases[] = {
        {"version 6", 4, 6},
        {"more entries than fit", 12, 1000},
        {"entry smaller than its head", 16, 60},
        {"entry past the end", 16, 0x10000},
        {"more pieces than the entry holds", 16 + 60, 100},
        {"inertia not finite", 16 + 8, 0x7FC00000},
        {"vertex list inside the slot table", 16 + 64, 64},
        {"vertex list misaligned", 16 + 64, peek<uint32_t>(good, 16 + 64) + 2},
        {"triangle list past the entry", 16 + 72, entry0 + 2},
        {"triangle list head at the entry end", 16 + 72, entry0},
        {"tetrahedron count running past the entry", 16 + 80, entry0 - 10},
        {"stored shape past the end", after, 0x10000},
        {"stored shape shorter than its tree", after, 64},
    };
    for (const bad& c : cases) {
        std::vector<uint8_t> bytes = good;
        poke<uint32_t>(bytes, c.at, c.value);
        std::vector<uint8_t> const before = bytes;
        hkp_collision_file file;
        debug_error_capture capture;
        EXPECT_FALSE(hkp_collision_file_read(bytes.data(), bytes.size(), file, "crate.collision")) << c.what;
        EXPECT_TRUE(capture.refused_once("crate.collision", "malformed collision file")) << c.what;
        EXPECT_EQ(bytes, before) << c.what;
    }

    // A triangle naming a vertex the piece does not have.
    std::vector<uint8_t> bytes = good;
    size_t const triangles = 16 + peek<uint32_t>(good, 16 + 72);
    poke<uint16_t>(bytes, triangles + 2, 4);
    hkp_collision_file file;
    EXPECT_FALSE(hkp_collision_file_read(bytes.data(), bytes.size(), file));

    // Two entries whose stored shape is no list, or a list of one child.
    physdata_collision_entry one;
    one.shape = physdata_sphere(1.0f);
    for (const physdata_shape& stored : {physdata_sphere(1.0f), physdata_list({physdata_sphere(1.0f)})}) {
        std::vector<uint8_t> other = physdata_write_collision_file(7, 0, {one, one});
        size_t const tree_at = other.size() - physdata_write_shape(physdata_list({one.shape, one.shape})).size();
        std::vector<uint8_t> const tree = physdata_write_shape(stored);
        other.resize(tree_at);
        other.insert(other.end(), tree.begin(), tree.end());
        poke<uint32_t>(other, tree_at - 16, static_cast<uint32_t>(tree.size()));
        EXPECT_FALSE(hkp_collision_file_read(other.data(), other.size(), file)) << stored.type;
    }

    expect_every_prefix_refused(good, [](std::vector<uint8_t>& b) {
        hkp_collision_file f;
        return hkp_collision_file_read(b.data(), b.size(), f);
    });
}

// ---- parking-body blobs ----

physdata_shape parking_tree(bool all_transforms)
{
    std::vector<physdata_shape> spots;
    spots.push_back(physdata_transform(physdata_box({1, 1, 2}, 0), {4, 0, 0}, {0, 0, 0, 1}, 17));
    spots.push_back(all_transforms ? physdata_transform(physdata_box({1, 1, 2}, 0), {-4, 0, 0}, {0, 0, 0, 1}, 17)
                                   : physdata_box({1, 1, 2}, 0));
    return physdata_tree(physdata_list(std::move(spots)), {1, 2, 3});
}

TEST(physics_data_parking_blob, written_blob_reads_back_with_its_zone_ids)
{
    std::vector<uint8_t> const bytes = physdata_write_parking_blob(parking_tree(true));
    hkpShape* read = nullptr;
    size_t consumed = 0;
    ASSERT_TRUE(hkp_parking_blob_read(bytes.data(), bytes.size(), read, consumed));
    hk_ref<hkpShape> shape(read);
    EXPECT_EQ(consumed, bytes.size());
    ASSERT_EQ(shape->type(), HK_SHAPE_MOPP);
    const auto* list = static_cast<const hkpListShape*>(hk_shape_container_root(shape.get()));
    ASSERT_EQ(list->child_count(), 2u);
    EXPECT_EQ(static_cast<const hkpTransformShape*>(list->child(1))->user_data(), 17u);
    EXPECT_EQ(static_cast<const hkpTransformShape*>(list->child(1))->transform().translation.x, -4.0f);

    // Size 0: no shape, the size word consumed.
    std::vector<uint8_t> const none(4, 0);
    ASSERT_TRUE(hkp_parking_blob_read(none.data(), none.size(), read, consumed));
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(consumed, 4u);
}

TEST(physics_data_parking_blob, blobs_of_other_shapes_or_sizes_are_refused)
{
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back(physdata_write_parking_blob(parking_tree(false)));                  // a child that is no transform
    bad.push_back(physdata_write_parking_blob(physdata_list({physdata_sphere(1)})));  // no tree
    std::vector<uint8_t> longer = physdata_write_parking_blob(parking_tree(true));
    poke<uint32_t>(longer, 0, peek<uint32_t>(longer, 0) + 16);  // size past the tree
    longer.resize(longer.size() + 16, 0);
    bad.push_back(longer);
    for (std::vector<uint8_t>& bytes : bad) {
        hkpShape* shape = nullptr;
        size_t consumed = 0;
        debug_error_capture capture;
        EXPECT_FALSE(hkp_parking_blob_read(bytes.data(), bytes.size(), shape, consumed, "zone.parking"));
        EXPECT_TRUE(capture.refused_once("zone.parking", "malformed parking-body blob"));
        EXPECT_EQ(shape, nullptr);
    }
    expect_every_prefix_refused(physdata_write_parking_blob(parking_tree(true)), [](std::vector<uint8_t>& b) {
        hkpShape* shape = nullptr;
        size_t consumed = 0;
        bool const ok = hkp_parking_blob_read(b.data(), b.size(), shape, consumed);
        if (shape != nullptr) {
            shape->remove_reference();
        }
        return ok;
    });
}

// ---- constraint blocks ----

physdata_constraint_template limited_hinge()
{
    physdata_constraint_template t;
    t.kind = 1;
    t.flags = 3;
    t.params[0] = -1.0f;
    t.params[1] = 2.0f;
    t.params[2] = 0.5f;
    t.threshold = 100.0f;
    t.strength = 0.25f;
    t.rotation_a = {0, 0.6f, 0, 0.8f};
    t.pivot_a = {1, 2, 3};
    t.pivot_b = {4, 5, 6};
    return t;
}

TEST(physics_data_constraints, templates_read_as_written)
{
    physdata_constraint_template ragdoll;
    ragdoll.kind = 2;
    ragdoll.params[0] = -0.5f;
    ragdoll.params[4] = 0.75f;
    ragdoll.params[5] = 0.0f;  // no friction: reads as 0.01
    std::vector<uint8_t> bytes = physdata_write_cntd({limited_hinge(), physdata_constraint_template{}, ragdoll});
    hkp_cntd_view view;
    ASSERT_TRUE(hkp_cntd_read(bytes.data(), bytes.size(), view));
    ASSERT_EQ(view.templates.size(), 3u);
    const hkp_constraint_template& t = view.templates[0];
    EXPECT_EQ(t.kind, HKP_CONSTRAINT_LIMITED_HINGE);
    EXPECT_EQ(t.flags, 3u);
    EXPECT_EQ(t.params[1], 2.0f);
    EXPECT_EQ(t.threshold, 100.0f);
    EXPECT_EQ(t.strength, 0.25f);
    EXPECT_EQ(t.rotation_a.y, 0.6f);
    EXPECT_EQ(t.pivot_b.z, 6.0f);
    EXPECT_EQ(view.templates[1].kind, HKP_CONSTRAINT_HINGE);
    EXPECT_EQ(view.templates[2].params[4], 0.75f);
    EXPECT_EQ(view.templates[2].params[5], 0.01f);
    EXPECT_EQ(peek<uint64_t>(bytes, 16), address_of(bytes.data() + 24));
    // The loader writes each record's template index into its entry.
    view.set_entry(2, 41);
    EXPECT_EQ(peek<uint32_t>(bytes, 24 + 8), 41u);
    EXPECT_EQ(view.entry(2), 41u);

    // A template on its own (the tow template of a vehicle mesh).
    std::vector<uint8_t> const one = physdata_write_constraint_template(limited_hinge());
    size_t cursor = 0;
    hkp_constraint_template alone;
    ASSERT_TRUE(hkp_constraint_template_read(one.data(), one.size(), cursor, alone));
    EXPECT_EQ(cursor, one.size());
    EXPECT_EQ(alone.pivot_a.y, 2.0f);
}

TEST(physics_data_constraints, instance_and_list_blocks_relocate_to_their_records)
{
    std::vector<uint8_t> cnti = physdata_write_cnti({{0x1111, 0, 1}, {0x2222, 0x3333, 0}, {0x4444, 0, 1}});
    std::vector<uint8_t> cntl = physdata_write_cntl({{true, {2, 0}}, {false, {}}, {true, {}}});
    hkp_cnti_view instances;
    ASSERT_TRUE(hkp_cnti_read(cnti.data(), cnti.size(), 2, instances));
    EXPECT_EQ(instances.record(1).object_b, 0x3333u);
    EXPECT_EQ(instances.record(2).template_index, 1u);
    EXPECT_EQ(instances.record(2).instance_index, 0xFFFFFFFFu);
    instances.set_instance_index(2, 7);
    EXPECT_EQ(peek<uint32_t>(cnti, 24 + 48 + 20), 7u);

    hkp_cntl_view lists;
    ASSERT_TRUE(hkp_cntl_read(cntl.data(), cntl.size(), instances, lists));
    ASSERT_EQ(lists.lists.size(), 3u);
    EXPECT_EQ(lists.present, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(lists.lists[0], (std::vector<uint32_t>{2, 0}));
    EXPECT_TRUE(lists.lists[2].empty());
    uint64_t const list0 = peek<uint64_t>(cntl, 24);
    EXPECT_EQ(peek<uint64_t>(cntl, 32), 0u);
    ASSERT_EQ(list0, address_of(cntl.data() + 48));
    uint64_t const entries = peek<uint64_t>(cntl, 48 + 8);
    ASSERT_EQ(entries, address_of(cntl.data() + 64));
    EXPECT_EQ(peek<uint64_t>(cntl, 64), address_of(cnti.data() + 24 + 48));
    EXPECT_EQ(peek<uint64_t>(cntl, 72), address_of(cnti.data() + 24));
}

TEST(physics_data_constraints, malformed_blocks_are_refused_untouched)
{
    std::vector<uint8_t> const cntd = physdata_write_cntd({limited_hinge(), limited_hinge()});
    std::vector<uint8_t> const cnti = physdata_write_cnti({{1, 0, 1}, {2, 0, 0}});
    std::vector<uint8_t> const cntl = physdata_write_cntl({{true, {1}}, {true, {0}}});
    // Lists at 40 and 64 (after the two references), their entries at 56 and 80.
    ASSERT_EQ(peek<uint64_t>(cntl, 24), 40u);
    ASSERT_EQ(peek<uint64_t>(cntl, 32), 64u);
    struct bad {
        const char* what;
        int block;  // 0 templates, 1 instances, 2 lists
        size_t at;
        uint32_t value;
    };
    const bad cases[] = {
        {"template magic", 0, 0, 0x434E5449},
        {"template version", 0, 4, 2},
        {"template block size past the buffer", 0, 8, 0x1000},
        {"template block size below its header", 0, 8, 16},
        {"more templates than fit", 0, 12, 3},
        {"template kind 3", 0, 32, 3},
        {"template kind -1", 0, 32, 0xFFFFFFFF},
        {"template rotation not finite", 0, 32 + 32, 0x7FC00000},
        {"instance magic", 1, 0, 0x434E5444},
        {"more instances than fit", 1, 12, 3},
        {"template index past the templates", 1, 24 + 16, 2},
        {"list magic", 2, 0, 0},
        {"list past the block", 2, 24, 0x100},
        {"list misaligned", 2, 24, 44},
        {"list over the reference table", 2, 24, 24},
        {"two references to one list", 2, 32, 40},
        {"entries past the block", 2, 40 + 8, 0x100},
        {"entries over a list", 2, 40 + 8, 64},
        {"entries absent but counted", 2, 40 + 8, 0xFFFFFFFF},
        {"more entries than fit", 2, 40, 0x10000000},
        {"record index past the instances", 2, 56, 2},
    };
    for (const bad& c : cases) {
        std::vector<uint8_t> d = cntd, i = cnti, l = cntl;
        std::vector<uint8_t>& target = c.block == 0 ? d : (c.block == 1 ? i : l);
        poke<uint32_t>(target, c.at, c.value);
        std::vector<uint8_t> const before = target;
        bool ok = false;
        hkp_cntd_view templates;
        hkp_cnti_view instances;
        hkp_cntl_view lists;
        if (c.block == 0) {
            // The first record starts at 32 (the two entries, padded); its
            // frame A follows kind, flags, 3 limits and the 3 option words.
            ok = hkp_cntd_read(d.data(), d.size(), templates);
        } else if (c.block == 1) {
            ok = hkp_cnti_read(i.data(), i.size(), 2, instances);
        } else {
            ASSERT_TRUE(hkp_cnti_read(i.data(), i.size(), 2, instances));
            ok = hkp_cntl_read(l.data(), l.size(), instances, lists);
        }
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(target, before) << c.what;
    }

    expect_every_prefix_refused(cntd, [](std::vector<uint8_t>& b) {
        hkp_cntd_view v;
        return hkp_cntd_read(b.data(), b.size(), v);
    });
    expect_every_prefix_refused(cnti, [](std::vector<uint8_t>& b) {
        hkp_cnti_view v;
        return hkp_cnti_read(b.data(), b.size(), 2, v);
    });
    std::vector<uint8_t> instances_bytes = cnti;
    hkp_cnti_view instances;
    ASSERT_TRUE(hkp_cnti_read(instances_bytes.data(), instances_bytes.size(), 2, instances));
    expect_every_prefix_refused(cntl, [&](std::vector<uint8_t>& b) {
        hkp_cntl_view v;
        return hkp_cntl_read(b.data(), b.size(), instances, v);
    });
}

}  // namespace
