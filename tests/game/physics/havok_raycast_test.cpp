// Ray casts through the game: clipping to the world, the hit entries (object,
// zone, material, surface flags), the mover tests, sorted insertion and the
// result list's storage.
#include "game/physics/havok_raycast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/level/zone_parking_spots.h"
#include "game/objects/general_movers.h"
#include "game/objects/parking_spot.h"
#include "game/physics/havok_shape_table.h"
#include "game/physics/hit_surface.h"
#include "game/vehicle/vehicle.h"
#include "physdata/physdata_write.h"
#include "physics_test_world.h"

namespace {

using physics_test::physics_fixture;

constexpr float R = 0.005f;  // the boxes' convex radius
constexpr uint32_t RAYCAST_STATIC_LAYER = 1;

class havok_raycast : public physics_fixture {
protected:
    void SetUp() override
    {
        physics_fixture::SetUp();
        // A 20 m quad at y = 0 of two triangles (attribute words 0x0105 for
        // x > z, 0x0207 for x < z), bound to zone 7; a crate over triangle 1
        // owned by a mover.
        hkp_triangles_subpart part;
        part.vertices = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
        part.indices = {0, 1, 2, 0, 2, 3};
        part.attributes = {0x0105, 0x0207};
        mesh = new hkpExtendedMeshShape({part}, 0);
        tree = new hkpMoppBvTreeShape(mesh, {1});
        hkpRigidBodyCinfo info;
        info.shape = tree;
        info.motion_type = MOTION_FIXED;
        info.collision_filter_info = RAYCAST_STATIC_LAYER;
        ground = new hkpRigidBody(info);
        ground->add_property(HAVOK_PROPERTY_ZONE_ID, 7);
        physics_world()->add_entity(ground);

        mover = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {-3, 2, 3});
        crate = box(vector3{-3.0f, 2.0f, 3.0f}, vector3{1.0f, 1.0f, 1.0f}, RAYCAST_STATIC_LAYER, true, mover->handle);
        havok_body_get(crate)->add_property(HAVOK_PROPERTY_MATERIAL, 3);
    }

    void TearDown() override
    {
        havok_query_result_list_free(&hits);
        physics_world()->remove_entity(ground);
        ground->remove_reference();
        tree->remove_reference();
        mesh->remove_reference();
        physics_fixture::TearDown();
    }

    havok_query_input ray(const vector3& start, const vector3& end, int32_t mode = HAVOK_QUERY_CLOSEST)
    {
        havok_query_input query;
        query.start = start;
        query.end = end;
        query.filter_info = 90;
        query.mode = mode;
        return query;
    }

    hkpShape* mesh = nullptr;
    hkpShape* tree = nullptr;
    hkpRigidBody* ground = nullptr;
    general_mover* mover = nullptr;
    havok_body_handle crate = HAVOK_BODY_NONE;
    havok_query_result_list hits;
};

bool veto_everything_owned(object_handle object, uint64_t, uint32_t)
{
    return object == OBJECT_HANDLE_NONE;
}

TEST_F(havok_raycast, hits_name_their_object_zone_material_and_surface)
{
    struct expected {
        vector3 position;
        float fraction;
        bool crate;
        uint16_t zone;
        int32_t material;
        int32_t surface_flags;
    };
    struct row {
        const char* what;
        vector3 start;
        vector3 end;
        int32_t mode;
        uint32_t filter;
        int32_t flags;
        std::vector<expected> hits;
    };
    const float top = 2.5f + R;
    const row rows[] = {
        {"triangle 0 of the ground", {5, 1, -5}, {5, -1, -5}, 0, 90, 0, {{{5, 0, -5}, 0.5f, false, 7, 5, 1}}},
        {"triangle 1 of the ground", {-5, 1, 5}, {-5, -1, 5}, 0, 90, 0, {{{-5, 0, 5}, 0.5f, false, 7, 7, 2}}},
        {"the crate before the ground",
         {-3, 5, 3},
         {-3, -5, 3},
         0,
         90,
         0,
         {{{-3, top, 3}, (5 - top) / 10, true, 0xFFFF, 3, 0}}},
        {"every hit, sorted",
         {-3, 5, 3},
         {-3, -5, 3},
         1,
         90,
         0,
         {{{-3, top, 3}, (5 - top) / 10, true, 0xFFFF, 3, 0}, {{-3, 0, 3}, 0.5f, false, 7, 7, 2}}},
        {"filter 78 reads no material",
         {-3, 5, 3},
         {-3, -5, 3},
         0,
         78,
         0,
         {{{-3, top, 3}, (5 - top) / 10, true, 0xFFFF, 31, 0}}},
        {"filter 82 reads no material", {5, 1, -5}, {5, -1, -5}, 0, 82, 0, {{{5, 0, -5}, 0.5f, false, 7, 31, 1}}},
        {"a mover without flag 0x10 is passed over with bit 0",
         {-3, 5, 3},
         {-3, -5, 3},
         1,
         90,
         1,
         {{{-3, 0, 3}, 0.5f, false, 7, 7, 2}}},
        {"a start outside the world starts where the ray enters it",
         {5, 5000, -5},
         {5, -1, -5},
         0,
         90,
         0,
         {{{5, 0, -5}, 1499.0f / 1500.0f, false, 7, 5, 1}}},
        {"mode 2 casts nothing", {-3, 5, 3}, {-3, -5, 3}, 2, 90, 0, {}},
    };
    for (const row& r : rows) {
        havok_query_input query = ray(r.start, r.end, r.mode);
        query.filter_info = r.filter;
        query.flags = r.flags;
        EXPECT_EQ(havokRaycast(&query, &hits, true), !r.hits.empty()) << r.what;
        ASSERT_EQ(hits.count, static_cast<int32_t>(r.hits.size())) << r.what;
        for (int32_t i = 0; i < hits.count; ++i) {
            const havok_query_hit& got = hits.entries[i];
            const expected& want = r.hits[static_cast<size_t>(i)];
            EXPECT_NEAR(got.position.y, want.position.y, 1e-3f) << r.what << " " << i;
            EXPECT_NEAR(got.position.x, want.position.x, 1e-3f) << r.what << " " << i;
            EXPECT_NEAR(got.position.z, want.position.z, 1e-3f) << r.what << " " << i;
            EXPECT_EQ(got.point.y, got.position.y) << r.what;
            EXPECT_NEAR(got.normal.y, 1.0f, 1e-4f) << r.what;
            EXPECT_NEAR(got.fraction, want.fraction, 1e-4f) << r.what << " " << i;
            EXPECT_EQ(got.object, want.crate ? mover->handle : OBJECT_HANDLE_NONE) << r.what << " " << i;
            EXPECT_EQ(got.zone_id, want.zone) << r.what << " " << i;
            EXPECT_EQ(got.material, want.material) << r.what << " " << i;
            EXPECT_EQ(got.surface_flags, want.surface_flags) << r.what << " " << i;
        }
        EXPECT_EQ(g_havok_query_context.flags, 0u) << r.what;
    }
}

TEST_F(havok_raycast, the_mover_tests_and_the_callback_decide_what_a_ray_may_hit)
{
    struct row {
        const char* what;
        uint32_t mover_flags;
        int32_t query_flags;
        bool callback;
        int hit;  // 0: the crate, 1: the ground under it, 2: nothing
    };
    // The ground under the crate is triangle 1, whose attribute high byte
    // 0x02 also makes query flag bit 1 pass over it.
    const row rows[] = {
        {"no flags", 0, 0, false, 0},
        {"bit 0 and a solid mover", 0x10, 1, false, 0},
        {"bit 0 and a mover without 0x10", 0, 1, false, 1},
        {"bit 1 and mover flag 0x40", 0x50, 2, false, 2},
        {"bit 1 without it", 0x10, 2, false, 0},
        {"bit 2 and mover flag 0x2000000", 0x2000010, 4, false, 1},
        {"the callback refuses owned bodies", 0, 0, true, 1},
    };
    for (const row& r : rows) {
        mover->mover_flags = r.mover_flags;
        havok_query_input query = ray({-3, 5, 3}, {-3, -5, 3});
        query.flags = r.query_flags;
        query.filter_callback = r.callback ? veto_everything_owned : nullptr;
        EXPECT_EQ(havokRaycast(&query, &hits, true), r.hit != 2) << r.what;
        ASSERT_EQ(hits.count, r.hit != 2 ? 1 : 0) << r.what;
        if (r.hit != 2) {
            EXPECT_EQ(hits.entries[0].object, r.hit == 0 ? mover->handle : OBJECT_HANDLE_NONE) << r.what;
        }
        EXPECT_EQ(g_havok_query_context.callback, nullptr) << r.what;
    }
}

TEST_F(havok_raycast, a_non_finite_end_leaves_the_list_as_it_was)
{
    havok_query_input query = ray({5, 1, -5}, {5, -1, -5});
    ASSERT_TRUE(havokRaycast(&query, &hits, true));
    query.end.y = NAN;
    EXPECT_FALSE(havokRaycast(&query, &hits, true));
    ASSERT_EQ(hits.count, 1);
    EXPECT_NEAR(hits.entries[0].position.x, 5.0f, 1e-4f);
    query.end.y = -1.0f;
    query.start.x = INFINITY;
    EXPECT_FALSE(havokRaycast(&query, &hits, true));
    EXPECT_EQ(hits.count, 1);
}

TEST_F(havok_raycast, a_kept_fraction_extrapolates_and_a_clamped_one_stops_at_the_end)
{
    const vector3 from{0, 0, 0};
    const vector3 to{0, 0, 10};
    const vector3 up{0, 1, 0};
    havok_query_add_hit(&hits, from, to, 1.5f, up, nullptr, nullptr, nullptr, false, false, nullptr, false, true);
    havok_query_add_hit(&hits, from, to, 1.5f, up, nullptr, nullptr, nullptr, false, false, nullptr, false, false);
    havok_query_add_hit(&hits, from, to, -0.5f, up, nullptr, nullptr, nullptr, false, false, nullptr, false, true);
    ASSERT_EQ(hits.count, 3);
    EXPECT_EQ(hits.entries[0].fraction, 1.5f);
    EXPECT_EQ(hits.entries[0].position.z, 15.0f);
    EXPECT_EQ(hits.entries[1].fraction, 1.0f);
    EXPECT_EQ(hits.entries[1].position.z, 10.0f);
    EXPECT_EQ(hits.entries[2].position.z, -5.0f);
    // No object, no detail: no zone, material 31, no surface flags.
    EXPECT_EQ(hits.entries[0].zone_id, 0xFFFF);
    EXPECT_EQ(hits.entries[0].material, 31);
    EXPECT_EQ(hits.entries[0].surface_flags, 0);
}

// Sorted insertion over lists long enough for the halving steps: the list
// stays ordered and equal fractions keep the order they were added in.
TEST_F(havok_raycast, sorted_insertion_keeps_equal_fractions_in_arrival_order)
{
    for (const int n : {5, 9, 40, 300}) {
        havok_query_result_list_free(&hits);
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>((i * 37) % 11) / 10.0f;  // many repeats
            const vector3 tag{static_cast<float>(i), 0, 0};
            havok_query_add_hit(&hits, {0, 0, 0}, {1, 0, 0}, t, tag, nullptr, nullptr, nullptr, true, false, nullptr,
                                true, false);
        }
        ASSERT_EQ(hits.count, n);
        for (int i = 1; i < n; ++i) {
            const havok_query_hit& a = hits.entries[i - 1];
            const havok_query_hit& b = hits.entries[i];
            ASSERT_TRUE(a.fraction < b.fraction || (a.fraction == b.fraction && a.normal.x < b.normal.x))
                << "n " << n << " at " << i;
        }
    }
}

TEST_F(havok_raycast, a_list_on_caller_storage_grows_onto_the_heap_and_leaves_the_storage)
{
    havok_query_hit storage[2] = {};
    havok_query_result_list list;
    list.entries = storage;
    list.capacity = HAVOK_QUERY_LIST_NOT_OWNED | 2;
    for (int i = 0; i < 3; ++i) {
        havok_query_add_hit(&list, {0, 0, 0}, {1, 0, 0}, 0.25f * static_cast<float>(i), {0, 1, 0}, nullptr, nullptr,
                            nullptr, true, false, nullptr, false, false);
    }
    ASSERT_EQ(list.count, 3);
    EXPECT_NE(list.entries, storage);
    EXPECT_EQ(list.capacity, 4u);
    EXPECT_EQ(list.entries[1].fraction, 0.25f);
    EXPECT_EQ(storage[1].fraction, 0.25f);
    havok_query_result_list_free(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.entries, nullptr);
}

TEST_F(havok_raycast, a_group_fills_one_sorted_list_per_ray)
{
    havok_query_input queries[3] = {ray({5, 1, -5}, {5, -1, -5}, HAVOK_QUERY_ALL), ray({-3, 5, 3}, {-3, -5, 3}),
                                    ray({50, 1, 50}, {50, -1, 50})};
    havok_query_result_list lists[3];
    havok_query_add_hit(&lists[2], {0, 0, 0}, {1, 0, 0}, 0.5f, {0, 1, 0}, nullptr, nullptr, nullptr, true, false,
                        nullptr, false, false);
    havokGroupRaycast(queries, lists, 3);
    // The first record's mode (all hits) serves every ray.
    ASSERT_EQ(lists[0].count, 1);
    EXPECT_EQ(lists[0].entries[0].surface_flags, 1);
    ASSERT_EQ(lists[1].count, 2);
    EXPECT_EQ(lists[1].entries[0].object, mover->handle);
    EXPECT_EQ(lists[1].entries[1].zone_id, 7);
    EXPECT_EQ(lists[2].count, 0);
    for (havok_query_result_list& list : lists) {
        havok_query_result_list_free(&list);
    }
}

TEST_F(havok_raycast, a_body_ray_sees_only_that_body_and_adds_to_the_list)
{
    havok_query_input query = ray({-3, 5, 3}, {-3, -5, 3});
    query.filter_info = 0;  // no filter is asked
    havok_query_add_hit(&hits, {0, 0, 0}, {1, 0, 0}, 0.9f, {0, 1, 0}, nullptr, nullptr, nullptr, true, false, nullptr,
                        false, false);
    ASSERT_TRUE(havok_raycast_body(crate, &query, &hits));
    ASSERT_EQ(hits.count, 2);
    EXPECT_EQ(hits.entries[0].object, mover->handle);
    EXPECT_NEAR(hits.entries[0].position.y, 2.5f + R, 1e-3f);
    EXPECT_EQ(hits.entries[0].surface_flags, 0);
    havok_query_input miss = ray({50, 5, 50}, {50, -5, 50});
    EXPECT_FALSE(havok_raycast_body(crate, &miss, &hits));
    EXPECT_FALSE(havok_raycast_body(HAVOK_BODY_COUNT, &query, &hits));
    EXPECT_EQ(hits.count, 2);
}

// Water (material 20) 0.5 m above a bottom: within the gap the probe takes
// the bottom; with a smaller gap the water stands.
TEST_F(havok_raycast, the_ground_probe_passes_over_shallow_water)
{
    auto* const puddle = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {5, 0, -5});
    const havok_body_handle water = box(vector3{5.0f, 0.5f - 0.05f - R, -5.0f}, vector3{2.0f, 0.1f, 2.0f},
                                        RAYCAST_STATIC_LAYER, true, puddle->handle);
    havok_body_get(water)->add_property(HAVOK_PROPERTY_MATERIAL, 20);
    struct row {
        const char* what;
        float gap;
        float y;
    };
    const row rows[] = {
        {"bottom within the gap", 1.0f, 0.0f},
        {"bottom below the gap", 0.25f, 0.5f},
    };
    for (const row& r : rows) {
        int32_t best = -1;
        ASSERT_TRUE(havok_probe_ground(&hits, &best, {5, 0.2f, -5}, 2.0f, 2.0f, 0.0f, r.gap, 0.0f)) << r.what;
        ASSERT_GE(best, 0) << r.what;
        EXPECT_NEAR(hits.entries[best].point.y, r.y, 1e-3f) << r.what;
    }
}

// A zone's parking body of three children along x in zone 9, each a placed
// box: built here with a list around each box, and stored by the writer as
// the zone loader reads it (tree, list, placement, box), where the key path
// runs through the placement. Spot 1 holds a vehicle, spot 2 is empty and
// child 2 has no spot listed.
TEST_F(havok_raycast, a_hit_on_a_parking_body_names_the_vehicle_parked_in_its_spot)
{
    std::vector<physdata_shape> children;
    for (int i = 0; i < 3; ++i) {
        children.push_back(physdata_transform(physdata_box({0.5f, 0.5f, 0.5f}, 0),
                                              {20.0f + 2.0f * static_cast<float>(i), 0.5f, 20.0f}, {0, 0, 0, 1}, 9));
    }
    const std::vector<uint8_t> blob = physdata_write_parking_blob(physdata_tree(physdata_list(children), {1, 2}));
    hkpShape* stored_shape = nullptr;
    size_t consumed = 0;
    ASSERT_TRUE(havok_load_mopp_shape(&stored_shape, blob.data(), blob.size(), &consumed));

    auto* const car = create_at<vehicle>(OBJECT_TYPE_VEHICLE, {20, 0.5f, 20});
    auto* const taken = create_at<parking_spot>(OBJECT_TYPE_PARKING_SPOT, {20, 0, 20});
    auto* const empty = create_at<parking_spot>(OBJECT_TYPE_PARKING_SPOT, {22, 0, 20});
    taken->parked_vehicle = car->handle;
    const object_handle spots[3] = {OBJECT_HANDLE_NONE, taken->handle, empty->handle};
    ASSERT_TRUE(world_zone_parking_spots_set(9, spots, 3));

    struct row {
        const char* what;
        float x;
        object_handle object;
    };
    const row rows[] = {
        {"a spot with a vehicle", 20.0f, car->handle},
        {"an empty spot", 22.0f, OBJECT_HANDLE_NONE},
        {"a child without a spot", 24.0f, OBJECT_HANDLE_NONE},
    };
    for (const bool stored : {false, true}) {
        hkpRigidBody* const parking =
            stored ? add_parking_body(stored_shape, 9) : parking_body({20, 0.5f, 20}, 3, 9, true);
        for (const row& r : rows) {
            havok_query_input query = ray({r.x, 3, 20}, {r.x, 0.5f, 20});
            query.filter_info = 4;  // a layer that collides with parked vehicles
            ASSERT_TRUE(havokRaycast(&query, &hits, true)) << r.what << (stored ? " (stored)" : "");
            EXPECT_EQ(hits.entries[0].object, r.object) << r.what << (stored ? " (stored)" : "");
            EXPECT_EQ(hits.entries[0].zone_id, 9) << r.what << (stored ? " (stored)" : "");
        }
        physics_world()->remove_entity(parking);
        parking->remove_reference();
    }
    stored_shape->remove_reference();
    world_zone_parking_spots_clear();
}

}  // namespace
