// Rig instances: the pool and handles, pose buffers, parents and the bone
// and node queries.
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "lib/animlib/anim_bone_override.h"
#include "lib/animlib/anim_bone_query.h"
#include "lib/animlib/anim_skeleton.h"
#include "lib/animlib/anim_test_rigs.h"
#include "lib/jolib/util/math/matrix.h"

namespace {

using rig_instance_test = anim_rigs_test;

void expect_matrix(const matrix44& m, const float (&want)[16], const char* what)
{
    alignas(16) float f[16];
    std::memcpy(f, &m, sizeof f);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(f[i], want[i], 1e-5f) << what << " element " << i;
    }
}

constexpr float k_identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST_F(rig_instance_test, four_hundred_instances_and_no_more)
{
    std::vector<int32_t> handles;
    for (int32_t i = 0; i < ANIM_RIG_INSTANCE_MAX; ++i) {
        handles.push_back(anim_rig_instance_create(nullptr, -1));
        ASSERT_GE(handles.back(), 0);
    }
    EXPECT_EQ(anim_rig_instance_create(nullptr, -1), -1);
    for (const int32_t h : handles) {
        anim_rig_instance_destroy(h);
    }
    EXPECT_GE(anim_rig_instance_create(nullptr, -1), 0);
}

TEST_F(rig_instance_test, a_destroyed_handle_resolves_to_nothing_until_the_slot_is_reused)
{
    const int32_t a = anim_rig_instance_create(nullptr, -1);
    ASSERT_NE(anim_rig_instance_from_handle(a), nullptr);
    anim_rig_instance_destroy(a);
    EXPECT_EQ(anim_rig_instance_from_handle(a), nullptr);
    anim_rig_instance_destroy(a);  // a second destroy does nothing
    std::vector<int32_t> taken;
    int32_t again = -1;
    while (again != a) {
        again = anim_rig_instance_create(nullptr, -1);
        ASSERT_GE(again, 0);
        taken.push_back(again);
    }
    EXPECT_EQ(anim_rig_instance_from_handle(a), anim_rig_instance_from_handle(again));
    EXPECT_EQ(anim_rig_instance_from_handle(a)->own_handle, a);
    for (const int32_t bad : {-1, ANIM_RIG_INSTANCE_MAX, 1 << 20}) {
        EXPECT_EQ(anim_rig_instance_from_handle(bad), nullptr);
    }
}

TEST_F(humanoid_test, creation_sets_the_documented_defaults)
{
    const anim_rig_instance* inst = anim_rig_instance_from_handle(handle);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->rig, rig);
    EXPECT_EQ(inst->rig_value, block.size());
    EXPECT_EQ(inst->skeleton, anim_skeleton_find(1));
    EXPECT_EQ(inst->primary_id, -1);
    EXPECT_EQ(inst->parent_handle, -1);
    EXPECT_EQ(inst->speed, 1.0f);
    EXPECT_EQ(inst->active_count, 0);
    EXPECT_EQ(inst->flags, 0);
    for (const anim_active_entry& e : inst->active) {
        EXPECT_EQ(e.clip, -1);
        EXPECT_EQ(e.weight, 0.0f);
    }
    EXPECT_EQ(inst->pose_allocation, nullptr);
    vector3 low;
    vector3 high;
    ASSERT_TRUE(anim_get_bounds(handle, &low, &high));
    EXPECT_EQ(low, (vector3{-0.5f, 0.0f, -0.5f}));
    EXPECT_EQ(high, (vector3{0.5f, 1.8f, 0.5f}));
    EXPECT_EQ(anim_bone_count(handle), rig->bone_count);
    // An id without a skeleton leaves the instance without one: no pose.
    const int32_t bare = anim_rig_instance_create(rig, 77);
    EXPECT_EQ(anim_rig_instance_from_handle(bare)->skeleton, nullptr);
    EXPECT_FALSE(anim_alloc_pose(bare));
}

TEST_F(humanoid_test, pose_pool_follows_the_bone_count)
{
    const std::vector<uint32_t> bones = all_bones(32);
    ASSERT_EQ(anim_skeleton_register(31, 31, bones.data()), 31);
    ASSERT_EQ(anim_skeleton_register(32, 32, bones.data()), 32);
    const int32_t small = anim_rig_instance_create(rig, 31);
    const int32_t large = anim_rig_instance_create(rig, 32);
    ASSERT_TRUE(anim_alloc_pose(small));
    ASSERT_TRUE(anim_alloc_pose(large));
    EXPECT_NE(anim_rig_instance_from_handle(small)->flags & ANIM_INSTANCE_SMALL_POOL, 0);
    EXPECT_EQ(anim_rig_instance_from_handle(large)->flags & ANIM_INSTANCE_SMALL_POOL, 0);
    // Skinning, model matrices and bone states are carved in that order.
    const anim_rig_instance* inst = anim_rig_instance_from_handle(large);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(inst->pose_allocation) % 16, 0u);
    EXPECT_EQ(static_cast<void*>(inst->skinning), inst->pose_allocation);
    EXPECT_EQ(inst->model, inst->skinning + 32);
    EXPECT_EQ(static_cast<void*>(inst->bone_states), static_cast<void*>(inst->model + 32));
    EXPECT_EQ(inst->bone_states[31].flags, 0);

    // Changing the skeleton takes the pose again for the new count.
    anim_set_skeleton(large, 31);
    EXPECT_NE(inst->pose_allocation, nullptr);
    EXPECT_NE(inst->flags & ANIM_INSTANCE_SMALL_POOL, 0);
    EXPECT_EQ(anim_bone_count(large), 31);
}

TEST_F(humanoid_test, poses_live_two_ticks_past_their_last_request)
{
    ASSERT_TRUE(anim_alloc_pose(handle));
    matrix43* const pose = anim_get_pose_buffer(handle);
    ASSERT_NE(pose, nullptr);
    anim_set_bones_valid(handle);
    for (int frame = 0; frame < 5; ++frame) {
        anim_frame_tick(false);
        ASSERT_TRUE(anim_alloc_pose(handle));
        EXPECT_EQ(anim_get_pose_buffer(handle), pose) << frame;
    }
    const matrix43* bones = nullptr;
    EXPECT_TRUE(anim_get_bones(handle, &bones));
    anim_frame_tick(false);
    EXPECT_NE(anim_get_skin_matrices(handle), nullptr);
    anim_frame_tick(false);
    EXPECT_EQ(anim_get_skin_matrices(handle), nullptr);
    EXPECT_EQ(anim_get_pose_buffer(handle), nullptr);
    EXPECT_FALSE(anim_get_bones(handle, &bones));
    EXPECT_EQ(bones, nullptr);
    // Ticks without a pose leave the countdown alone.
    for (int frame = 0; frame < 100; ++frame) {
        anim_frame_tick(true);
    }
    EXPECT_EQ(anim_rig_instance_from_handle(handle)->release_countdown, 0);
    ASSERT_TRUE(anim_alloc_pose(handle));
    EXPECT_EQ(anim_rig_instance_from_handle(handle)->bones_valid, 0);
}

TEST_F(humanoid_test, a_full_bone_pool_answers_false)
{
    const std::vector<uint32_t> bones = all_bones(31);
    ASSERT_EQ(anim_skeleton_register(31, 31, bones.data()), 31);
    std::vector<int32_t> posed;
    int32_t last = -1;
    for (;;) {
        last = anim_rig_instance_create(rig, 31);
        ASSERT_GE(last, 0);
        if (!anim_alloc_pose(last)) {
            break;
        }
        posed.push_back(last);
    }
    // 172,800 bytes in pages of 16; a pose of 31 bones with its run header
    // takes 210 pages.
    EXPECT_EQ(posed.size(), 51u);
    EXPECT_EQ(anim_get_pose_buffer(last), nullptr);
    anim_rig_instance_destroy(posed.back());
    EXPECT_TRUE(anim_alloc_pose(last));
}

TEST_F(humanoid_test, parents_map_bones_by_name)
{
    // The parent: a prop whose rig has "PELVIS" and "head" but no hands.
    rigc_rig prop = chain_rig(0);
    for (const char* name : {"extra", "PELVIS", "head"}) {
        prop.bones.push_back({name, -1, {0, 0, 0}, 0, 0});
    }
    const std::vector<uint8_t> prop_block = rig_block(prop);
    const anim_rig* prop_rig = anim_rig_register("prop", -1, prop_block.data(), prop_block.size(), false);
    ASSERT_NE(prop_rig, nullptr);
    const uint32_t reversed[] = {2, 1, 0};
    ASSERT_EQ(anim_skeleton_register(9, 3, reversed), 9);
    const int32_t parent = anim_rig_instance_create(prop_rig, 9);

    EXPECT_FALSE(anim_set_parent(handle, handle));
    EXPECT_FALSE(anim_set_parent(handle, parent + 1));
    EXPECT_FALSE(anim_set_parent(-1, parent));
    ASSERT_TRUE(anim_set_parent(handle, parent));
    const anim_rig_instance* inst = anim_rig_instance_from_handle(handle);
    EXPECT_EQ(inst->parent_handle, parent);
    ASSERT_NE(inst->parent_bone_map, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(inst->parent_bone_map) % 16, 0u);
    for (int32_t b = 0; b < rig->bone_count; ++b) {
        int16_t want = -1;
        if (b == anim_rig_find_bone(rig, "pelvis")) {
            want = 1;  // rig bone 1 of the prop is its skeleton bone 1
        } else if (b == anim_rig_find_bone(rig, "head")) {
            want = 0;  // rig bone 2 of the prop is its skeleton bone 0
        }
        EXPECT_EQ(inst->parent_bone_map[b], want) << anim_rig_bone_name(rig, b);
    }
    anim_set_parent_bone(handle, 0, 2);
    anim_set_parent_bone(handle, rig->bone_count, 2);  // outside the rig
    EXPECT_EQ(inst->parent_bone_map[0], 2);
    ASSERT_TRUE(anim_set_parent(handle, -1));
    EXPECT_EQ(inst->parent_bone_map, nullptr);
    EXPECT_EQ(inst->parent_handle, -1);
}

// With the parent aim pool used up, an instance is left without a parent
// rather than with a parent and no map.
TEST_F(humanoid_test, no_room_for_the_parent_map_leaves_no_parent)
{
    const int32_t parent = anim_rig_instance_create(rig, 1);
    std::vector<int32_t> children;
    for (;;) {
        const int32_t child = anim_rig_instance_create(rig, 1);
        ASSERT_GE(child, 0);
        if (!anim_set_parent(child, parent)) {
            const anim_rig_instance* inst = anim_rig_instance_from_handle(child);
            EXPECT_EQ(inst->parent_handle, -1);
            EXPECT_EQ(inst->parent_bone_map, nullptr);
            break;
        }
        children.push_back(child);
    }
    // 16,384 bytes less the 8 that align the first block: 127 pages of 128
    // bytes, and a map of 46 bones (96 bytes and its run header) fits one.
    EXPECT_EQ(children.size(), 127u);
    anim_rig_instance_destroy(children[3]);
    EXPECT_TRUE(anim_set_parent(children[4], -1));
    EXPECT_TRUE(anim_set_parent(children[4], parent));
}

TEST_F(humanoid_test, bind_offset_position_and_matrix_agree)
{
    for (int32_t b = 0; b < anim_bone_count(handle); ++b) {
        const vector3 offset = anim_bone_bind_offset(handle, b);
        const vector3 position = anim_bone_bind_position(handle, b);
        const matrix43 bind = anim_bone_bind_matrix(handle, b);
        const int32_t parent = anim_bone_parent(handle, b);
        const vector3 parent_position = parent >= 0 ? anim_bone_bind_position(handle, parent) : vector3_zero;
        const char* name = anim_rig_bone_name(rig, b);
        EXPECT_NEAR(position.x, parent_position.x + offset.x, 1e-6f) << name;
        EXPECT_NEAR(position.y, parent_position.y + offset.y, 1e-6f) << name;
        EXPECT_NEAR(position.z, parent_position.z + offset.z, 1e-6f) << name;
        EXPECT_NEAR(bind.pos.x, -position.x, 1e-6f) << name;
        EXPECT_NEAR(bind.pos.y, -position.y, 1e-6f) << name;
        EXPECT_NEAR(bind.pos.z, -position.z, 1e-6f) << name;
        EXPECT_EQ(bind.orient.rvec, matrix33_identity.rvec);
        EXPECT_EQ(bind.orient.fvec, matrix33_identity.fvec);
    }
    EXPECT_NEAR(anim_bone_bind_position(handle, anim_instance_bone_lookup(handle, "l-toe0")).y, 0.04f, 1e-6f);
}

// A skeleton over part of the rig: queries go through its maps, and a rig
// bone it does not drive answers as a bone without matrices.
TEST_F(humanoid_test, subset_skeletons_map_bones_both_ways)
{
    const uint32_t bones[] = {static_cast<uint32_t>(anim_rig_find_bone(rig, "pelvis")),
                              static_cast<uint32_t>(anim_rig_find_bone(rig, "l-thigh")),
                              static_cast<uint32_t>(anim_rig_find_bone(rig, "l-calf"))};
    ASSERT_EQ(anim_skeleton_register(5, 3, bones), 5);
    const int32_t legs = anim_rig_instance_create(rig, 5);
    EXPECT_EQ(anim_instance_bone_lookup(legs, "L-CALF"), 2);
    EXPECT_EQ(anim_instance_bone_lookup(legs, "head"), -1);
    EXPECT_EQ(anim_find_bone(legs, "head"), anim_rig_find_bone(rig, "head"));
    EXPECT_EQ(anim_bone_parent(legs, 2), 1);
    EXPECT_EQ(anim_bone_parent(legs, 0), -1);  // root is not driven
    EXPECT_EQ(anim_bone_bind_offset(legs, 2), (vector3{0.0f, -0.43f, 0.0f}));
    EXPECT_EQ(anim_bone_bind_offset(legs, 3), vector3_zero);
    ASSERT_TRUE(anim_alloc_pose(legs));
    for (int i = 0; i < 3; ++i) {
        anim_rig_instance_from_handle(legs)->model[i] = {matrix33_identity, {1.0f, 2.0f, static_cast<float>(i)}};
    }
    anim_set_bones_valid(legs);
    matrix44 m;
    anim_node_model_matrix(legs, anim_rig_find_bone(rig, "l-calf"), &m);
    expect_matrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 2, 1}, "driven bone");
    anim_node_model_matrix(legs, anim_rig_find_bone(rig, "head"), &m);
    expect_matrix(m, k_identity, "bone not driven");
}

TEST_F(humanoid_test, node_matrices_with_and_without_model_matrices)
{
    const int32_t hand = anim_rig_find_bone(rig, "R-hand");
    const int32_t prop = anim_rig_find_tag(rig, "r-handprop");
    const int32_t twist = anim_rig_find_tag(rig, "r-foretwist1");
    ASSERT_GE(hand, 0);
    ASSERT_GE(prop, rig->bone_count);
    matrix44 m;
    // Without model matrices: bones are the identity, tags their rows with
    // the translation less the parent's bind translation.
    anim_node_model_matrix(handle, hand, &m);
    expect_matrix(m, k_identity, "bone without matrices");
    anim_node_model_matrix(handle, prop, &m);
    expect_matrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.06f + 0.26f, -0.02f, 0, 1}, "tag without matrices");
    anim_node_model_matrix(handle, twist, &m);
    expect_matrix(m, {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, -0.13f + 0.28f, 0, 0, 1}, "turned tag");

    ASSERT_TRUE(anim_alloc_pose(handle));
    // The hand turned a quarter about y (x -> -z) at (1, 2, 3).
    matrix43* model = anim_rig_instance_from_handle(handle)->model;
    for (int32_t b = 0; b < rig->bone_count; ++b) {
        model[b] = {matrix33_identity, {0.0f, static_cast<float>(b), 0.0f}};
    }
    model[hand] = {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {1, 2, 3}};
    anim_set_bones_valid(handle);
    anim_node_model_matrix(handle, hand, &m);
    expect_matrix(m, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1}, "bone");
    // The tag at (-0.06, -0.02, 0) in the hand: turned to (0, -0.02, 0.06).
    anim_node_model_matrix(handle, prop, &m);
    expect_matrix(m, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1.98f, 3.06f, 1}, "tag");
    for (const int32_t outside : {-1, -7, rig->bone_count + rig->tag_count}) {
        anim_node_model_matrix(handle, outside, &m);
        expect_matrix(m, k_identity, "outside");
    }

    vector3 p;
    matrix33 o;
    ASSERT_TRUE(anim_bone_model_transform(handle, prop, &p, &o));
    EXPECT_NEAR(p.z, 3.06f, 1e-5f);
    EXPECT_NEAR(o.rvec.z, -1.0f, 1e-5f);
    // The object turned a quarter the other way and moved: the turns cancel.
    const matrix33 object{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
    ASSERT_TRUE(anim_bone_world_transform(handle, hand, {10, 0, 0}, object, &p, &o));
    EXPECT_NEAR(p.x, 10.0f - 3.0f, 1e-5f);
    EXPECT_NEAR(p.y, 2.0f, 1e-5f);
    EXPECT_NEAR(p.z, 1.0f, 1e-5f);
    EXPECT_NEAR(o.rvec.x, 1.0f, 1e-5f);
    EXPECT_NEAR(o.fvec.z, 1.0f, 1e-5f);
    const vector3 untouched{7, 7, 7};
    p = untouched;
    EXPECT_FALSE(anim_bone_world_transform(handle, -1, {0, 0, 0}, object, &p, nullptr));
    EXPECT_FALSE(anim_bone_world_transform(handle, rig->bone_count + rig->tag_count, {0, 0, 0}, object, &p, nullptr));
    EXPECT_EQ(p, untouched);
}

// A world transform whose model matrix is not quite orthonormal comes out
// orthonormal.
TEST_F(humanoid_test, world_orientation_is_orthonormalised)
{
    ASSERT_TRUE(anim_alloc_pose(handle));
    matrix43* model = anim_rig_instance_from_handle(handle)->model;
    model[0] = {{{1.1f, 0.0f, 0.05f}, {0.0f, 0.9f, 0.0f}, {0.0f, 0.05f, 1.2f}}, {0, 0, 0}};
    anim_set_bones_valid(handle);
    vector3 p;
    matrix33 o;
    ASSERT_TRUE(anim_bone_world_transform(handle, 0, {0, 0, 0}, matrix33_identity, &p, &o));
    for (const vector3& row : {o.rvec, o.uvec, o.fvec}) {
        EXPECT_NEAR(vector3_length(row), 1.0f, 1e-4f);
    }
    EXPECT_NEAR(vector3_dot(o.rvec, o.uvec), 0.0f, 1e-4f);
    EXPECT_NEAR(vector3_dot(o.uvec, o.fvec), 0.0f, 1e-4f);
}

TEST_F(humanoid_test, tag_queries_forward_to_the_rig)
{
    EXPECT_EQ(anim_find_tag(handle, "R-HANDPROP"), anim_rig_find_tag(rig, "r-handprop"));
    const int32_t five[] = {5};
    const int32_t seven[] = {7};
    const int32_t first = anim_find_tag(handle, "holster");
    EXPECT_EQ(anim_find_tag_in_groups(handle, "holster", 1, five), first + 1);
    EXPECT_EQ(anim_find_tag_in_groups(handle, "holster", 1, seven), first);
}

TEST_F(humanoid_test, override_records_come_from_a_pool_of_400)
{
    std::vector<int32_t> handles{handle};
    ASSERT_TRUE(anim_alloc_override_slots(handle));
    const anim_override_record* record = anim_rig_instance_from_handle(handle)->override_slots;
    ASSERT_TRUE(anim_alloc_override_slots(handle));
    EXPECT_EQ(anim_rig_instance_from_handle(handle)->override_slots, record);
    for (int32_t i = 1; i < ANIM_OVERRIDE_RECORD_MAX; ++i) {
        handles.push_back(anim_rig_instance_create(rig, 1));
        ASSERT_TRUE(anim_alloc_override_slots(handles.back()));
    }
    // Destruction gives the record back for the next instance.
    anim_rig_instance_destroy(handles[10]);
    const int32_t last = anim_rig_instance_create(rig, 1);
    ASSERT_TRUE(anim_alloc_override_slots(last));
}

TEST_F(humanoid_test, a_bad_handle_answers_nothing_everywhere)
{
    anim_rig_instance_destroy(handle);
    for (const int32_t bad : {handle, -1, ANIM_RIG_INSTANCE_MAX}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(anim_alloc_pose(bad));
        EXPECT_FALSE(anim_set_parent(bad, -1));
        EXPECT_FALSE(anim_is_evaluated(bad));
        EXPECT_FALSE(anim_alloc_override_slots(bad));
        const matrix43* bones = reinterpret_cast<const matrix43*>(&bad);
        EXPECT_FALSE(anim_get_bones(bad, &bones));
        EXPECT_EQ(bones, nullptr);
        EXPECT_EQ(anim_get_pose_buffer(bad), nullptr);
        EXPECT_EQ(anim_get_skin_matrices(bad), nullptr);
        EXPECT_EQ(anim_get_rig(bad), nullptr);
        EXPECT_EQ(anim_bone_count(bad), 0);
        EXPECT_EQ(anim_find_bone(bad, "head"), -1);
        EXPECT_EQ(anim_find_tag(bad, "flame"), -1);
        EXPECT_EQ(anim_find_tag_in_groups(bad, "holster", 0, nullptr), -1);
        EXPECT_EQ(anim_instance_bone_lookup(bad, "head"), -1);
        EXPECT_EQ(anim_bone_parent(bad, 1), -1);
        EXPECT_EQ(anim_bone_bind_offset(bad, 1), vector3_zero);
        EXPECT_EQ(anim_bone_bind_position(bad, 1), vector3_zero);
        EXPECT_EQ(anim_bone_bind_matrix(bad, 1).pos, vector3_zero);
        matrix44 m;
        EXPECT_FALSE(anim_node_model_matrix(bad, 1, &m));
        expect_matrix(m, k_identity, "bad handle");
        vector3 p = vector3_zero;
        vector3 q = vector3_zero;
        EXPECT_FALSE(anim_bone_model_transform(bad, 1, &p, nullptr));
        EXPECT_FALSE(anim_bone_world_transform(bad, 1, p, matrix33_identity, &p, nullptr));
        EXPECT_FALSE(anim_get_bounds(bad, &p, &q));
        // The setters change nothing and must not crash.
        anim_set_skeleton(bad, 1);
        anim_set_rig(bad, rig);
        anim_set_owner(bad, nullptr);
        anim_set_parent_bone(bad, 0, 0);
        anim_set_bones_valid(bad);
        anim_clear_evaluated(bad);
        anim_clear_bone_states(bad);
    }
    // Bone indices outside the skeleton on a good handle.
    const int32_t good = anim_rig_instance_create(rig, 1);
    for (const int32_t bone : {-1, rig->bone_count, 500}) {
        EXPECT_EQ(anim_bone_parent(good, bone), -1);
        EXPECT_EQ(anim_bone_bind_offset(good, bone), vector3_zero);
        EXPECT_EQ(anim_bone_bind_position(good, bone), vector3_zero);
        EXPECT_EQ(anim_bone_bind_matrix(good, bone).pos, vector3_zero);
    }
}

// Creation and destruction from several threads never hand one record to
// two owners at once.
TEST(rig_instance_threads, concurrent_create_and_destroy_hand_out_each_record_once)
{
    ASSERT_TRUE(anim_rigs_init());
    constexpr int k_threads = 4;
    constexpr int k_rounds = 2000;
    std::atomic<int> owners[ANIM_RIG_INSTANCE_MAX] = {};
    std::atomic<int> twice{0};
    std::atomic<int> created{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t) {
        threads.emplace_back([&] {
            std::vector<int32_t> held;
            for (int round = 0; round < k_rounds; ++round) {
                const int32_t h = anim_rig_instance_create(nullptr, -1);
                if (h >= 0) {
                    created.fetch_add(1);
                    if (owners[h].fetch_add(1) != 0) {
                        twice.fetch_add(1);
                    }
                    held.push_back(h);
                }
                if (held.size() > 50 || (round % 3 == 0 && !held.empty())) {
                    const int32_t g = held.front();
                    held.erase(held.begin());
                    owners[g].fetch_sub(1);
                    anim_rig_instance_destroy(g);
                }
            }
            for (const int32_t g : held) {
                owners[g].fetch_sub(1);
                anim_rig_instance_destroy(g);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(twice.load(), 0);
    EXPECT_GT(created.load(), k_threads * k_rounds / 2);
    for (int32_t h = 0; h < ANIM_RIG_INSTANCE_MAX; ++h) {
        EXPECT_EQ(anim_rig_instance_from_handle(h), nullptr);
    }
    anim_rigs_release();
}

}  // namespace
