// Overlap queries: objects reported once, static geometry without an object,
// the callback's veto, degenerate volumes, the phantoms' idle word and the
// broadphase query with its parked vehicles.
#include "game/physics/havok_overlap_queries.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/level/zone_parking_spots.h"
#include "game/objects/general_movers.h"
#include "game/objects/parking_spot.h"
#include "game/vehicle/vehicle.h"
#include "physics_test_world.h"

namespace {

using physics_test::physics_fixture;

constexpr uint32_t OVERLAP_QUERIES_STATIC_LAYER = 1;
constexpr uint32_t QUERY = 90;
constexpr uint32_t PARKED_QUERY = 4;  // a layer that collides with parked vehicles
const matrix33 IDENTITY{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Static ground without an object (its top at y = 0) and a mover of two
// bodies standing on it at x = 0.
class havok_overlap : public physics_fixture {
protected:
    void SetUp() override
    {
        physics_fixture::SetUp();
        box({0, -0.5f, 0}, {40, 1, 40}, OVERLAP_QUERIES_STATIC_LAYER, true);
        mover = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {0, 1, 0});
        box({0, 0.5f, 0}, {1, 1, 1}, OVERLAP_QUERIES_STATIC_LAYER, true, mover->handle);
        box({0, 1.5f, 0}, {1, 1, 1}, OVERLAP_QUERIES_STATIC_LAYER, true, mover->handle);
        other = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {3, 1, 0});
        box({3, 0.5f, 0}, {1, 1, 1}, OVERLAP_QUERIES_STATIC_LAYER, true, other->handle);
    }

    // The words of every query phantom in the world.
    static std::vector<uint32_t> phantom_words()
    {
        std::vector<hkpWorldObject*> found;
        physics_world()->query_aabb(bbox{{-1e6f, -1e6f, -1e6f}, {1e6f, 1e6f, 1e6f}}, found);
        std::vector<uint32_t> words;
        for (const hkpWorldObject* object : found) {
            if (object->broad_phase_type() == BROAD_PHASE_PHANTOM && object->has_property(3)) {
                words.push_back(object->collision_filter_info());
            }
        }
        return words;
    }

    general_mover* mover = nullptr;
    general_mover* other = nullptr;
    object_handle out[8] = {};
};

bool accept_all(object_handle, void*)
{
    return true;
}

bool refuse(object_handle object, void* user)
{
    return object != *static_cast<object_handle*>(user);
}

TEST_F(havok_overlap, objects_are_reported_once_and_the_callback_may_veto)
{
    const matrix43 at_origin{IDENTITY, {0, 0, 0}};
    const bbox around_both{{-4, 0.1f, -1}, {4, 3, 1}};
    EXPECT_EQ(havokCollectObjectsBox(around_both, at_origin, out, 8, QUERY, nullptr, nullptr), 2);
    EXPECT_TRUE((out[0] == mover->handle && out[1] == other->handle) ||
                (out[1] == mover->handle && out[0] == other->handle));
    // A box around the first only: one entry for its two bodies.
    EXPECT_EQ(
        havokCollectObjectsBox({{-0.8f, 0.1f, -0.8f}, {0.8f, 2.5f, 0.8f}}, at_origin, out, 8, QUERY, nullptr, nullptr),
        1);
    EXPECT_EQ(out[0], mover->handle);
    // The same box turned and moved by the transform: placed over the other.
    const matrix43 turned{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {3, 0, 0}};
    EXPECT_EQ(
        havokCollectObjectsBox({{-0.3f, 0.1f, -0.3f}, {0.3f, 0.9f, 0.3f}}, turned, out, 8, QUERY, nullptr, nullptr), 1);
    EXPECT_EQ(out[0], other->handle);

    object_handle vetoed = mover->handle;
    EXPECT_EQ(havokCollectObjectsBox(around_both, at_origin, out, 8, QUERY, refuse, &vetoed), 1);
    EXPECT_EQ(out[0], other->handle);
    EXPECT_EQ(havokCollectObjectsSphere({0, 1, 0}, 4.0f, out, 8, QUERY, refuse, &vetoed), 1);
    EXPECT_EQ(havokCollectObjectsSphere({0, 1, 0}, 4.0f, out, 1, QUERY, nullptr, nullptr), 1);
    EXPECT_EQ(havokCollectObjectsSphere({0, 1, 0}, 1.2f, out, 8, QUERY, nullptr, nullptr), 1);
    for (const uint32_t word : phantom_words()) {
        EXPECT_EQ(word, HAVOK_FILTER_IDLE);
    }
    EXPECT_EQ(phantom_words().size(), 2u);
}

TEST_F(havok_overlap, degenerate_volumes_and_no_room_collect_nothing)
{
    const matrix43 at_origin{IDENTITY, {0, 0, 0}};
    EXPECT_EQ(havokCollectObjectsBox({{-4, 0.1f, -1}, {4, 3, 1}}, at_origin, out, 0, QUERY, nullptr, nullptr), 0);
    EXPECT_EQ(havokCollectObjectsBox({{-4, 0.1f, -1}, {4, 0.1f, 1}}, at_origin, out, 8, QUERY, nullptr, nullptr), 0);
    EXPECT_EQ(havokCollectObjectsBox({{4, 0.1f, -1}, {-4, 3, 1}}, at_origin, out, 8, QUERY, nullptr, nullptr), 0);
    for (const float radius : {0.0f, -1.0f, NAN, INFINITY}) {
        EXPECT_EQ(havokCollectObjectsSphere({0, 1, 0}, radius, out, 8, QUERY, nullptr, nullptr), 0) << radius;
    }
    // A zero radius leaves the sphere as it was: the next query still works.
    EXPECT_EQ(havokCollectObjectsSphere({0, 1, 0}, 1.2f, out, 8, QUERY, nullptr, nullptr), 1);
    EXPECT_EQ(havokCollectObjectsFast({NAN, 0, 0}, {1, 1, 1}, out, 8, QUERY, nullptr, nullptr), 0);
    for (const uint32_t word : phantom_words()) {
        EXPECT_EQ(word, HAVOK_FILTER_IDLE);
    }
}

TEST_F(havok_overlap, a_box_on_static_ground_is_full_unless_a_callback_asks_for_objects)
{
    const uint32_t word = QUERY;
    // Resting on the ground away from both movers.
    const vector3 at{10, 0, 10};
    EXPECT_FALSE(havokIsBoxEmptyOriented({-1, -0.1f, -1}, {1, 1, 1}, at, IDENTITY, &word, nullptr, nullptr));
    EXPECT_TRUE(havokIsBoxEmptyOriented({-1, -0.1f, -1}, {1, 1, 1}, at, IDENTITY, &word, accept_all, nullptr));
    // Over a mover, the callback's answer decides.
    EXPECT_FALSE(havokIsBoxEmptyOriented({-1, 0.5f, -1}, {1, 1, 1}, {0, 0, 0}, IDENTITY, &word, accept_all, nullptr));
    // In the air: empty either way.
    EXPECT_TRUE(havokIsBoxEmptyOriented({-1, -1, -1}, {1, 1, 1}, {10, 10, 10}, IDENTITY, &word, nullptr, nullptr));
    for (const uint32_t phantom_word : phantom_words()) {
        EXPECT_EQ(phantom_word, HAVOK_FILTER_IDLE);
    }
}

// A parking body of two spot children at x = 20 and 22 in zone 9; the first
// spot holds a vehicle.
TEST_F(havok_overlap, the_fast_query_reads_broadphase_boxes_and_finds_parked_vehicles)
{
    // Broadphase boxes only: the mover and the other one, and the ground
    // (no object) is passed over; capacity stops the query.
    EXPECT_EQ(havokCollectObjectsFast({-4, 0.1f, -1}, {4, 3, 1}, out, 8, QUERY, nullptr, nullptr), 2);
    EXPECT_EQ(havokCollectObjectsFast({-4, 0.1f, -1}, {4, 3, 1}, out, 1, QUERY, nullptr, nullptr), 1);

    hkpRigidBody* const parking = parking_body({20, 0.5f, 20}, 2, 9, false);
    auto* const car = create_at<vehicle>(OBJECT_TYPE_VEHICLE, {20, 0.5f, 20});
    auto* const spot = create_at<parking_spot>(OBJECT_TYPE_PARKING_SPOT, {20, 0, 20});
    spot->parked_vehicle = car->handle;
    const object_handle spots[2] = {OBJECT_HANDLE_NONE, spot->handle};
    ASSERT_TRUE(world_zone_parking_spots_set(9, spots, 2));

    const havok_game_filter& filter = *havok_world_filter();
    struct row {
        const char* what;
        vector3 lo, hi;
        uint32_t word;
        int32_t count;
    };
    const row rows[] = {
        {"over the taken spot", {19.8f, 0.2f, 19.8f}, {20.2f, 0.8f, 20.2f}, PARKED_QUERY, 1},
        {"over the child without a spot", {21.8f, 0.2f, 19.8f}, {22.2f, 0.8f, 20.2f}, PARKED_QUERY, 0},
        {"a word that does not collide with parked vehicles", {19.8f, 0.2f, 19.8f}, {20.2f, 0.8f, 20.2f}, QUERY, 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(havokCollectObjectsFast(r.lo, r.hi, out, 8, r.word, nullptr, nullptr), r.count) << r.what;
        if (r.count == 1) {
            EXPECT_EQ(out[0], car->handle) << r.what;
        }
    }
    ASSERT_TRUE(havok_game_filter_layers_collide(filter, PARKED_QUERY, HAVOK_FILTER_PARKED_VEHICLE));
    ASSERT_FALSE(havok_game_filter_layers_collide(filter, QUERY, HAVOK_FILTER_PARKED_VEHICLE));
    // The box query resolves the touched child through its spot too.
    const matrix43 at_spot{IDENTITY, {20, 0.5f, 20}};
    EXPECT_EQ(havokCollectObjectsBox({{-0.2f, -0.2f, -0.2f}, {0.2f, 0.2f, 0.2f}}, at_spot, out, 8, PARKED_QUERY,
                                     nullptr, nullptr),
              1);
    EXPECT_EQ(out[0], car->handle);

    world_zone_parking_spots_clear();
    physics_world()->remove_entity(parking);
    parking->remove_reference();
}

}  // namespace
