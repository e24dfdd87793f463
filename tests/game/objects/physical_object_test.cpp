// Physical objects on real bodies of the physics layer, water, the players'
// view test, suppression and the distance fade.
#include "game/objects/physical_object.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>

#include "game/gamewide/cutscene/cutscene.h"
#include "game/gamewide/game_view.h"
#include "game/objects/distance_fade.h"
#include "game/objects/object_placeholders.h"
#include "game/physics/havok_body.h"
#include "game/physics/havok_game_filter.h"
#include "game/physics/havok_world.h"
#include "lib/jolib/util/time/clocks.h"
#include "lib/jolib/util/time/time_source.h"
#include "object_test_world.h"
#include "platform/physics/physics.h"

namespace {

using object_test::k_identity;
using object_test::world_fixture;

// Each case has its own physics world; its bodies go before the world.
// World creation turns flush-to-zero on: the control word is put back.
class physical_objects : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        saved_csr = _mm_getcsr();
        havok_world_create();
    }
    void TearDown() override
    {
        for (const int32_t body : bodies) {
            havok_body_destroy(body);
        }
        havok_world_destroy();
        _mm_setcsr(saved_csr);
        world_fixture::TearDown();
    }

    int32_t box(const vector3& centre, const vector3& size, uint32_t filter, bool fixed)
    {
        havok_body_desc desc;
        desc.shape_kind = HAVOK_SHAPE_BOX;
        desc.position = centre;
        desc.box_size = size;
        desc.filter_info = filter;
        desc.flags = fixed ? HAVOK_BODY_FLAG_FIXED : 0;
        const int32_t body = havok_body_create(&desc);
        EXPECT_NE(body, HAVOK_BODY_NONE);
        bodies.push_back(body);
        return body;
    }

    std::vector<int32_t> bodies;
    unsigned saved_csr = 0;
};

TEST_F(physical_objects, enable_physics_switches_the_filter_and_the_motion_once)
{
    auto* const mover = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, vector3{0.0f, 100.0f, 0.0f});
    mover->body = box(vector3{0.0f, 100.0f, 0.0f}, vector3{1.0f, 1.0f, 1.0f}, 0x00040021, false);
    hkpRigidBody* const body = havok_body_get(mover->body);
    body->set_linear_velocity(vector3{1.0f, 2.0f, 3.0f});
    body->set_angular_velocity(vector3{0.5f, 0.0f, 0.0f});
    EXPECT_EQ(mover->get_velocity(-1).y, 2.0f);
    EXPECT_EQ(mover->get_velocity(0).y, 0.0f) << "a tag: no velocity here";

    mover->enable_physics(false, true);
    EXPECT_EQ(havok_body_get_filter_info(mover->body), HAVOK_FILTER_IDLE);
    EXPECT_EQ(mover->saved_filter, 0x00040021u);
    EXPECT_EQ(body->motion_type(), MOTION_FIXED);
    EXPECT_EQ(body->linear_velocity().x, 0.0f);
    EXPECT_EQ(body->angular_velocity().x, 0.0f);

    mover->saved_filter = 0x00040021;
    mover->enable_physics(false, true);  // already off: the saved filter stays
    EXPECT_EQ(mover->saved_filter, 0x00040021u);
    EXPECT_EQ(havok_body_get_filter_info(mover->body), HAVOK_FILTER_IDLE);

    mover->enable_physics(true, true);
    EXPECT_EQ(havok_body_get_filter_info(mover->body), 0x00040021u);
    EXPECT_EQ(body->motion_type(), MOTION_DYNAMIC);
    body->set_linear_velocity(vector3{0.0f, 4.0f, 0.0f});
    mover->enable_physics(true, true);  // already on
    EXPECT_EQ(body->linear_velocity().y, 4.0f);
    EXPECT_EQ(havok_body_get_filter_info(mover->body), 0x00040021u);

    // Hiding switches physics with it.
    object_set_hidden(mover, true, true, false);
    EXPECT_EQ(havok_body_get_filter_info(mover->body), HAVOK_FILTER_IDLE);
    object_set_hidden(mover, false, true, false);
    EXPECT_EQ(havok_body_get_filter_info(mover->body), 0x00040021u);

    general_mover no_body;
    no_body.enable_physics(false, true);  // nothing to switch
    EXPECT_EQ(no_body.saved_filter, 0u);
}

TEST_F(physical_objects, transforms_move_the_body_only_when_asked)
{
    auto* const mover = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, vector3{0.0f, 100.0f, 0.0f});
    mover->body = box(vector3{0.0f, 100.0f, 0.0f}, vector3{1.0f, 1.0f, 1.0f}, 1, false);
    vector3 p{};
    matrix33 m{};
    mover->set_position(vector3{5.0f, 100.0f, 0.0f}, false);
    ASSERT_TRUE(havok_body_get_transform(mover->body, &p, &m));
    EXPECT_EQ(p.x, 0.0f);
    const matrix33 turned{{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    mover->set_transform(vector3{7.0f, 101.0f, 2.0f}, turned, true);
    ASSERT_TRUE(havok_body_get_transform(mover->body, &p, &m));
    EXPECT_NEAR(p.x, 7.0f, 1e-5f);
    EXPECT_NEAR(p.z, 2.0f, 1e-5f);
    EXPECT_NEAR(m.fvec.x, 1.0f, 1e-5f);
    mover->set_orientation(k_identity, true);
    havok_body_get_transform(mover->body, &p, &m);
    EXPECT_NEAR(m.fvec.z, 1.0f, 1e-5f);
    EXPECT_TRUE(object_is_dirty(mover, DIRTY_TRANSFORM));
}

TEST_F(physical_objects, water_depth_comes_from_the_first_hit_below_the_surface)
{
    struct row {
        const char* what;
        float ground_top;      // top of a static box under the object; NAN: none
        float lid_top;         // top of a thin box just under the surface; NAN: none
        float previous_depth;  // the depth the object had
        float depth;
    };
    const float surface = 10.0f;
    const row rows[] = {
        {"ground 3 m below the surface", 7.0f, NAN, 0.0f, 3.0f},
        {"nothing within 50 m", -45.0f, NAN, 1.0f, 50.0f},
        {"only a hit at the surface keeps the depth", NAN, 9.995f, 1.25f, 1.25f},
        {"a hit at the surface is passed over", 7.0f, 9.995f, 0.0f, 3.0f},
    };
    constexpr float R = 0.005f;  // the boxes' convex radius
    for (const row& r : rows) {
        std::vector<int32_t> made;
        if (!std::isnan(r.ground_top)) {
            made.push_back(box(vector3{0.0f, r.ground_top - 0.5f - R, 0.0f}, vector3{40.0f, 1.0f, 40.0f}, 1, true));
        }
        if (!std::isnan(r.lid_top)) {
            made.push_back(box(vector3{0.0f, r.lid_top - 0.05f - R, 0.0f}, vector3{40.0f, 0.1f, 40.0f}, 1, true));
        }
        // Above the surface: the ray starts at the object's height.
        auto* const swimmer = create_at<npc>(OBJECT_TYPE_NPC, vector3{0.0f, 12.0f, 0.0f});
        swimmer->water_surface_height = surface;
        swimmer->water_depth = r.previous_depth;
        EXPECT_NEAR(physical_object_water_depth(swimmer), r.depth, 2e-3f) << r.what;
        EXPECT_NEAR(swimmer->water_depth, r.depth, 2e-3f) << r.what;
        for (const int32_t body : made) {
            havok_body_destroy(body);
            bodies.erase(std::find(bodies.begin(), bodies.end(), body));
        }
    }
}

TEST_F(physical_objects, entering_and_leaving_water_keeps_the_count_and_flags)
{
    auto* const mover = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, vector3{0.0f, 0.0f, 0.0f});
    mover->water_depth = 4.0f;
    physical_object_enter_water(mover, -1, 1.5f, 9);
    physical_object_enter_water(mover, -1, 1.5f, 9);
    EXPECT_EQ(mover->water_volume_count, 2u);
    EXPECT_EQ(mover->water_flags & WATER_FLAG_IN_WATER, WATER_FLAG_IN_WATER);
    EXPECT_EQ(mover->water_surface_height, 1.5f);
    EXPECT_EQ(mover->water_value, 0u);
    EXPECT_EQ(mover->water_depth, 4.0f) << "movers do not measure the depth";
    physical_object_set_water_state(mover, true, 2.0f, 3);
    EXPECT_EQ(mover->water_flags, WATER_FLAG_IN_WATER | WATER_FLAG_STATE);
    physical_object_leave_water(mover);
    EXPECT_EQ(mover->water_flags, WATER_FLAG_IN_WATER | WATER_FLAG_STATE) << "still in one volume";
    physical_object_leave_water(mover);
    EXPECT_EQ(mover->water_flags, 0);
    physical_object_leave_water(mover);
    EXPECT_EQ(mover->water_volume_count, 0u) << "never below 0";
}

// ---- the players' view ----

TEST_F(physical_objects, each_view_is_tested_once_per_game_clock_step)
{
    auto* const crate = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, vector3{0.0f, 0.0f, 0.0f});
    const uint32_t start = view_box_test_count();
    EXPECT_FALSE(object_is_visible_to_players(crate, VISIBLE_TO_REMOTE)) << "no remote player";
    EXPECT_EQ(view_box_test_count(), start);
    EXPECT_TRUE(object_is_visible_to_players(crate, VISIBLE_TO_EITHER)) << "as the local view";
    EXPECT_TRUE(object_is_visible_to_players(crate, VISIBLE_TO_LOCAL));
    EXPECT_EQ(view_box_test_count(), start + 1) << "the answer is kept for the step";
    EXPECT_NE(crate->render_flags & RENDER_FLAG_VISIBLE_LOCAL, 0);
    clocks_advance(16.0f);
    EXPECT_TRUE(object_is_visible_to_players(crate, VISIBLE_TO_LOCAL));
    EXPECT_EQ(view_box_test_count(), start + 2) << "a new step, a new test";

    auto* const partner = create_as<player>(OBJECT_TYPE_PLAYER);
    player_set_remote(partner);
    EXPECT_TRUE(object_is_visible_to_players(crate, VISIBLE_TO_REMOTE));
    EXPECT_TRUE(object_is_visible_to_players(crate, VISIBLE_TO_REMOTE));
    EXPECT_EQ(view_box_test_count(), start + 3);
    EXPECT_NE(crate->render_flags & RENDER_FLAG_VISIBLE_REMOTE, 0);
}

// ---- suppression ----

TEST_F(physical_objects, a_running_cutscene_may_veto_suppression)
{
    auto* const prop = create_as<general_mover>(OBJECT_TYPE_GENERAL_MOVER);
    auto* const car = create_as<vehicle>(OBJECT_TYPE_VEHICLE);
    cutscene_set_object_state(cutscene_object_state{true, prop, false});
    EXPECT_FALSE(object_set_suppressed(prop, true)) << "the cutscene uses it";
    EXPECT_FALSE(object_is_suppressed(prop));
    EXPECT_TRUE(object_set_suppressed(car, true)) << "not one the cutscene uses";
    EXPECT_NE(car->render_flags & RENDER_FLAG_NOT_VISIBLE, 0) << "hidden from view";
    EXPECT_TRUE(object_set_suppressed(car, false)) << "shown again only when the cutscene allows";
    EXPECT_TRUE(object_is_suppressed(car));
    cutscene_set_object_state(cutscene_object_state{});
    EXPECT_FALSE(object_set_suppressed(car, false));
    EXPECT_FALSE(object_is_suppressed(car));
    EXPECT_EQ(car->render_flags & RENDER_FLAG_NOT_VISIBLE, 0);

    // A hidden object stays not visible when it stops being suppressed.
    EXPECT_TRUE(object_set_suppressed(prop, true));
    object_set_hidden(prop, true, false, true);
    object_set_suppressed(prop, false);
    EXPECT_NE(prop->render_flags & RENDER_FLAG_NOT_VISIBLE, 0);
}

TEST_F(physical_objects, visibility_follows_the_tree_of_physical_children)
{
    auto* const truck = create_as<vehicle>(OBJECT_TYPE_VEHICLE);
    auto* const crate = create_as<general_mover>(OBJECT_TYPE_GENERAL_MOVER);
    auto* const bottle = create_as<item>(OBJECT_TYPE_ITEM);
    auto* const node = create_as<ebn_object>(OBJECT_TYPE_COVER_NODE);
    ASSERT_TRUE(truck->add_child(crate));
    ASSERT_TRUE(crate->add_child(bottle));
    ASSERT_TRUE(truck->add_child(node));
    physical_object_set_visible(truck, false);
    for (const base_object* o :
         {static_cast<base_object*>(truck), static_cast<base_object*>(crate), static_cast<base_object*>(bottle)}) {
        EXPECT_NE(o->render_flags & RENDER_FLAG_NOT_VISIBLE, 0) << o->class_name();
        EXPECT_TRUE(object_is_dirty(o, DIRTY_VISIBILITY)) << o->class_name();
    }
}

// ---- the distance fade ----

uint64_t g_now_us = 0;
uint64_t fake_now(void*)
{
    return g_now_us;
}
void fake_sleep(void*, uint32_t) {}

class fade : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now_us = 1000 * 1000;
        source = time_source{&fake_now, &fake_sleep, nullptr};
        time_source_set(&source);
        camera_set_position(vector3{0.0f, 0.0f, 0.0f});
        distance_fade_set_frame(0);
        distance_fade_reset(&f);
    }
    void TearDown() override { time_source_set(nullptr); }
    // One frame at `ms` of the real-time timer.
    void frame(int32_t ms, const vector3& at)
    {
        g_now_us = (1000 + static_cast<uint64_t>(ms)) * 1000;
        distance_fade_next_frame();
        distance_fade_update(&f, at);
    }

    time_source source{};
    distance_fade f{};
};

TEST_F(fade, steps_only_when_the_frame_id_moved)
{
    distance_fade_update(&f, vector3{10.0f, 0.0f, 0.0f});
    EXPECT_EQ(f.state, DISTANCE_FADE_UNDECIDED) << "no frame has begun";
    frame(0, vector3{10.0f, 0.0f, 0.0f});
    EXPECT_EQ(f.state, DISTANCE_FADE_SHOWN);
    f.state = DISTANCE_FADE_UNDECIDED;
    distance_fade_update(&f, vector3{10.0f, 0.0f, 0.0f});
    EXPECT_EQ(f.state, DISTANCE_FADE_UNDECIDED) << "the same frame: no second step";
}

TEST_F(fade, decides_at_once_and_fades_over_350_ms_both_ways)
{
    struct step {
        int32_t ms;
        float x;  // the object's distance along x
        uint8_t state;
        float alpha;
    };
    struct row {
        const char* what;
        uint8_t mode;
        uint8_t kind;
        float threshold;
        std::vector<step> steps;
    };
    const row rows[] = {
        {"undecided, near: shown at once", 4, 0, 100.0f, {{0, 50.0f, DISTANCE_FADE_SHOWN, 1.0f}}},
        {"undecided, far: faded out at once", 4, 0, 100.0f, {{0, 150.0f, DISTANCE_FADE_FADED_OUT, 0.0f}}},
        {"out and back in",
         4,
         0,
         100.0f,
         {{0, 50.0f, DISTANCE_FADE_SHOWN, 1.0f},
          {100, 150.0f, DISTANCE_FADE_FADING_OUT, 1.0f},
          {275, 150.0f, DISTANCE_FADE_FADING_OUT, 0.5f},
          {449, 150.0f, DISTANCE_FADE_FADING_OUT, 1.0f - 349.0f / 350.0f},
          {450, 150.0f, DISTANCE_FADE_FADED_OUT, 0.0f},
          {500, 20.0f, DISTANCE_FADE_FADING_IN, 0.0f},
          {675, 20.0f, DISTANCE_FADE_FADING_IN, 0.5f},
          {850, 20.0f, DISTANCE_FADE_SHOWN, 1.0f}}},
        {"mode 2 forces a fade out", 2, 0, 100.0f, {{0, 5.0f, DISTANCE_FADE_FADED_OUT, 0.0f}}},
        {"at the threshold is still near", 4, 0, 100.0f, {{0, 100.0f, DISTANCE_FADE_SHOWN, 1.0f}}},
    };
    for (const row& r : rows) {
        SetUp();
        f.mode = r.mode;
        distance_fade_set_kind(&f, r.kind);
        distance_fade_set_distance(&f, r.threshold);
        for (const step& s : r.steps) {
            frame(s.ms, vector3{s.x, 0.0f, 0.0f});
            EXPECT_EQ(f.state, s.state) << r.what << " at " << s.ms;
            EXPECT_NEAR(f.alpha, s.alpha, 1e-5f) << r.what << " at " << s.ms;
        }
    }
}

TEST_F(fade, kind_1_measures_in_the_horizontal_plane)
{
    camera_set_position(vector3{0.0f, 500.0f, 0.0f});
    distance_fade_set_kind(&f, DISTANCE_FADE_KIND_HORIZONTAL);
    frame(0, vector3{30.0f, 0.0f, 40.0f});
    EXPECT_FLOAT_EQ(f.distance, 50.0f);
    EXPECT_EQ(f.state, DISTANCE_FADE_SHOWN) << "500 m below the camera, 50 m away across";
    distance_fade_reset(&f);
    frame(10, vector3{30.0f, 0.0f, 40.0f});
    EXPECT_GT(f.distance, 500.0f);
    EXPECT_EQ(f.state, DISTANCE_FADE_FADED_OUT);
}

TEST_F(fade, the_frame_id_skips_0_when_it_wraps)
{
    distance_fade_set_frame(0xFFFFFFFFu);
    frame(0, vector3{10.0f, 0.0f, 0.0f});
    EXPECT_EQ(distance_fade_frame(), 1u);
    EXPECT_EQ(f.state, DISTANCE_FADE_SHOWN) << "a fresh fade (frame id 0) steps at once";
}

}  // namespace
