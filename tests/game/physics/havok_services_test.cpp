// Physics services: tree code blocks and blobs, the ground under a point, a
// human's collision layer, shape-key paths and the vector normalisation.
#include "game/physics/havok_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/human_messages.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/multi_test_support.h"
#include "game/objects/object_placeholders.h"
#include "game/physics/character/character_controller.h"
#include "game/physics/world/static_collision.h"
#include "physdata/physdata_write.h"
#include "physics_test_world.h"

namespace {

using physics_test::physics_fixture;

using havok_services = physics_fixture;

TEST(havok_mopp_code, the_version_decides_where_the_code_and_build_type_lie)
{
    const std::vector<uint8_t> code = {9, 8, 7};
    const std::vector<uint8_t> v300 = physdata_write_mopp_block(300, vector4{1, 2, 3, 4}, 0, code);
    const std::vector<uint8_t> v301 = physdata_write_mopp_block(301, vector4{1, 2, 3, 4}, 0, code);
    hkp_mopp_code out;
    ASSERT_TRUE(havok_mopp_code_from_block(v300.data(), v300.size(), &out));
    EXPECT_EQ(out.code, v300.data() + 28);
    EXPECT_EQ(out.build_type, BUILT_WITHOUT_CHUNK_SUBDIVISION);
    EXPECT_EQ(out.scale, 4.0f);
    ASSERT_TRUE(havok_mopp_code_from_block(v301.data(), v301.size(), &out));
    EXPECT_EQ(out.code, v301.data() + 32);
    EXPECT_EQ(out.build_type, BUILT_WITH_CHUNK_SUBDIVISION);
    EXPECT_EQ(out.code_size, 3u);
    EXPECT_FALSE(havok_mopp_code_from_block(v301.data(), v301.size() - 1, &out));
    EXPECT_FALSE(havok_mopp_code_from_block(nullptr, 0, &out));
}

TEST_F(havok_services, the_ground_probe_starts_above_the_point_and_reports_the_zone)
{
    const std::vector<uint8_t> bytes =
        physdata_write_static_mesh({{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}}, {0, 1, 2, 0, 2, 3},
                                   physdata_write_mopp_block(301, vector4{0, 0, 0, 1}, 0, {1}));
    static_collision_mesh mesh;
    size_t cursor = 0;
    ASSERT_TRUE(static_collision_mesh_read(&mesh, &cursor, bytes.data(), bytes.size()));
    hkpShape* const shape = static_collision_mesh_build_shape(mesh);
    ASSERT_NE(shape, nullptr);
    const float at_origin[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const uint16_t instance = static_collision_instance_add(shape, at_origin, 7);
    shape->remove_reference();

    uint16_t zone = 0;
    vector3 point{2.0f, -0.04f, 3.0f};
    havok_find_ground(&zone, &point);
    EXPECT_EQ(zone, 7);
    EXPECT_NEAR(point.y, 0.0f, 1e-3f);
    EXPECT_EQ(point.x, 2.0f);

    vector3 beside{50.0f, 1.0f, 50.0f};
    zone = 0;
    havok_find_ground(&zone, &beside);
    EXPECT_EQ(zone, 0xFFFF);
    EXPECT_EQ(beside.y, 1.0f);
    static_collision_instance_remove(instance);
}

TEST(havok_collision_blob, an_empty_blob_still_consumes_its_pads_and_vectors)
{
    // The blob starts 16 bytes into the buffer: its pads count from the
    // buffer's start.
    std::vector<uint8_t> bytes(16, 0xEE);
    const std::vector<uint8_t> blob = physdata_write_collision_blob({}, {1, 2, 3}, {4, 5, 6});
    bytes.insert(bytes.end(), blob.begin(), blob.end());
    hkp_collision_blob out;
    size_t cursor = 16;
    ASSERT_TRUE(havok_collision_blob_read(&out, &cursor, bytes.data(), bytes.size()));
    EXPECT_EQ(out.size, 0u);
    EXPECT_EQ(out.a.y, 2.0f);
    EXPECT_EQ(out.b.z, 6.0f);
    // Count, pad to 16, no data, vectors A and B, pad to 16.
    EXPECT_EQ(cursor, 16u + 48u);
    // Vector B cut short: refused, the cursor where it was.
    size_t short_cursor = 16;
    EXPECT_FALSE(havok_collision_blob_read(&out, &short_cursor, bytes.data(), 16 + 30));
    EXPECT_EQ(short_cursor, 16u);
}

// A list of three children: a sphere, a mesh of two triangles under a tree
// and a placed box (whose child is key 0).
TEST(havok_shape_key_path_resolve, walks_lists_meshes_and_placements_and_needs_the_end_key)
{
    hkp_triangles_subpart part;
    part.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    part.indices = {0, 1, 2, 0, 2, 3};
    auto* const mesh = new hkpExtendedMeshShape({part}, 0);
    auto* const tree = new hkpMoppBvTreeShape(mesh, {1});
    auto* const ball = new hkpSphereShape(1.0f);
    auto* const box = new hkpBoxShape({1, 1, 1});
    auto* const placed = new hkpTransformShape(box, hk_transform{{2, 0, 0}, {0, 0, 0, 1}});
    auto* const root = new hkpListShape({ball, tree, placed});
    constexpr uint32_t END = hk_invalid_shape_key;
    struct row {
        const char* what;
        std::vector<uint32_t> keys;
        int32_t maximum;
        bool ok;
        int32_t count;
    };
    const row rows[] = {
        {"no key", {END}, 4, true, 1},
        {"a list child", {0, END}, 4, true, 2},
        {"a triangle through the tree", {1, 1, END}, 4, true, 3},
        {"a placed box", {2, 0, END}, 4, true, 3},
        {"a placement's child other than 0", {2, 1, END}, 4, false, 2},
        {"a key past the list", {3, END}, 4, false, 1},
        {"a key past the triangles", {1, 2, END}, 4, false, 2},
        {"a key below a sphere", {0, 0, END}, 4, false, 2},
        {"a key below a triangle", {1, 0, 0, END}, 4, false, 3},
        {"exactly maximum keys without the end", {1, 1}, 2, false, 2},
        {"more levels than maximum", {1, 1, END}, 2, false, 2},
    };
    for (const row& r : rows) {
        havok_shape_path_entry shapes[8] = {};
        int32_t count = 0;
        EXPECT_EQ(havok_shape_key_path_resolve(&count, shapes, nullptr, root, r.keys.data(), r.maximum), r.ok)
            << r.what;
        EXPECT_EQ(count, r.count) << r.what;
        EXPECT_EQ(shapes[0].shape, root) << r.what;
    }
    havok_shape_path_entry shapes[4] = {};
    int32_t count = 0;
    const uint32_t triangle[] = {1, 1, END};
    ASSERT_TRUE(havok_shape_key_path_resolve(&count, shapes, nullptr, root, triangle, 4));
    EXPECT_EQ(shapes[1].shape, tree);
    EXPECT_EQ(shapes[2].shape, mesh);
    EXPECT_EQ(shapes[2].key, 1u);
    const uint32_t boxed[] = {2, 0, END};
    ASSERT_TRUE(havok_shape_key_path_resolve(&count, shapes, nullptr, root, boxed, 4));
    EXPECT_EQ(shapes[1].shape, placed);
    EXPECT_EQ(shapes[2].shape, box);
    EXPECT_FALSE(havok_shape_key_path_resolve(&count, shapes, nullptr, nullptr, triangle, 4));
    root->remove_reference();
    placed->remove_reference();
    box->remove_reference();
    ball->remove_reference();
    tree->remove_reference();
    mesh->remove_reference();
}

void take_message(multi_packet*, multi_sender*) {}

// A human with a controller phantom in the world, and a session of this
// machine and one remote member that the layer message goes to.
class human_collision_layer : public physics_fixture {
protected:
    void SetUp() override
    {
        physics_fixture::SetUp();
        multi_connections_init_pools();
        multi_packet_register(MULTI_TYPE_HUMAN, "human", nullptr, take_message, MULTI_DIR_BOTH, 0, MULTI_NO_STREAM);
        multi_test::two_member_session(session, local, remote);
        multi_session_set_current(&session);

        sphere = new hkpSphereShape(0.5f);
        phantom = new hkpSimpleShapePhantom(sphere, hk_transform{}, 3);
        physics_world()->add_phantom(phantom);
        controller.phantom = phantom;
        person = create_at<npc>(OBJECT_TYPE_NPC, {0, 0, 0});
        person->controller = &controller;
        entry.net_id = 0x1234;
        g_npc_collision_layer_last = npc_collision_layer_record{};
    }

    void TearDown() override
    {
        person->net_entry = nullptr;
        person->controller = nullptr;
        physics_world()->remove_phantom(phantom);
        phantom->remove_reference();
        sphere->remove_reference();
        multi_session_set_current(nullptr);
        multi_connections_shutdown();
        multi_packet_table_clear();
        physics_fixture::TearDown();
    }

    multi_session session;
    multi_connection* local = nullptr;
    multi_connection* remote = nullptr;
    hkpShape* sphere = nullptr;
    hkpSimpleShapePhantom* phantom = nullptr;
    character_controller controller;
    npc* person = nullptr;
    dc_master_object entry{};
};

TEST_F(human_collision_layer, the_layer_is_set_sent_and_stored_and_one_outside_the_matrix_is_refused)
{
    // Not replicated: set, no message.
    human_set_collision_layer(person, 5, true);
    EXPECT_EQ(phantom->collision_filter_info(), 5u);
    EXPECT_EQ(remote->outgoing_used, 0u);
    EXPECT_EQ(g_npc_collision_layer_last.layer, 5u);

    // Replicated, the same word: the message goes, the word stays.
    person->net_entry = &entry;
    human_set_collision_layer(person, 5, true);
    EXPECT_EQ(phantom->collision_filter_info(), 5u);
    // Type, length, sub-message 19, the net id, the bit byte with its one
    // bit, the layer.
    const uint8_t want[] = {MULTI_TYPE_HUMAN, 8, 0, 19, 0x34, 0x12, 0x01, 5, 0, 0, 0};
    ASSERT_EQ(remote->outgoing_used, sizeof(want));
    EXPECT_EQ(std::memcmp(remote->outgoing, want, sizeof(want)), 0);
    EXPECT_EQ(g_npc_collision_layer_last.calls, 2u);

    // A layer of 128 or more (in the low 16 bits) is neither stored nor sent.
    const uint16_t used = remote->outgoing_used;
    for (const uint32_t bad : {128u, 0x1FFFFu, 0x500FFu}) {
        human_set_collision_layer(person, bad, true);
        EXPECT_EQ(phantom->collision_filter_info(), 5u) << bad;
        EXPECT_EQ(remote->outgoing_used, used) << bad;
    }
    EXPECT_EQ(g_npc_collision_layer_last.calls, 2u);
    // A system group above the layer is kept.
    human_set_collision_layer(person, 0x30007, false);
    EXPECT_EQ(phantom->collision_filter_info(), 0x30007u);
    EXPECT_EQ(remote->outgoing_used, used);

    // No controller, or a pending human: nothing.
    person->controller = nullptr;
    human_set_collision_layer(person, 9, true);
    person->controller = &controller;
    person->flags |= OBJECT_FLAG_PENDING;
    human_set_collision_layer(person, 9, true);
    person->flags &= static_cast<uint8_t>(~OBJECT_FLAG_PENDING);
    human_set_collision_layer(nullptr, 9, true);
    EXPECT_EQ(phantom->collision_filter_info(), 0x30007u);
}

TEST(vector_normalize_length, a_tiny_vector_becomes_zero)
{
    vector4 v{3.0f, 0.0f, 4.0f, 5.0f};
    EXPECT_FLOAT_EQ(vector_normalize_length(&v), 5.0f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    EXPECT_FLOAT_EQ(v.w, 1.0f);
    vector4 tiny{1e-8f, 0.0f, 0.0f, 1.0f};
    EXPECT_EQ(vector_normalize_length(&tiny), 0.0f);
    EXPECT_EQ(tiny.x, 0.0f);
    EXPECT_EQ(tiny.w, 0.0f);
}

}  // namespace
