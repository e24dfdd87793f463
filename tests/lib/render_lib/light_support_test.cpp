// Light bounds by type, the shadow cache check, the shadow maps needed and
// the four-wide sine and cosine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "lib/render_lib/rl_light.h"
#include "lib/render_lib/rl_light_support.h"
#include "lib/render_lib/rl_shadow_system.h"
#include "lib/render_lib/rl_test_entity.h"
#include "lib/render_lib/rl_test_renderer.h"

namespace {

class light_support : public ::testing::Test {
protected:
    light_support() : light(rl_light_alloc()) {}
    ~light_support() override { light->release(); }

    rl_test_renderer renderer;
    rl_test_scene scene;
    rl_light* light;
};

TEST_F(light_support, local_bounds_follow_the_type)
{
    const float pi = std::numbers::pi_v<float>;
    const struct {
        int32_t type;
        float radius, angle, length;
        vector3 centre, half;
        float bound_radius;
    } rows[] = {
        {RL_LIGHT_SPHERE, 4.0f, 0.0f, 0.0f, {0, 0, 0}, {4, 4, 4}, 4.0f},
        {RL_LIGHT_POINT, 2.0f, 0.0f, 0.0f, {0, 0, 0}, {2, 2, 2}, 2.0f},
        {RL_LIGHT_CONE, 10.0f, pi / 4.0f, 0.0f, {0, 0, 5}, {10, 10, 5}, std::sqrt(200.0f + 25.0f)},
        {RL_LIGHT_CONE,
         10.0f,
         0.1f,
         0.0f,
         {0, 0, 5},
         {10 * std::tan(0.1f), 10 * std::tan(0.1f), 5},
         std::sqrt(2 * 100 * std::tan(0.1f) * std::tan(0.1f) + 25.0f)},
        {RL_LIGHT_CONE, 10.0f, 1.6f, 0.0f, {0, 0, 0}, {10, 10, 10}, 10.0f},  // wider than pi/2: the point box
        {RL_LIGHT_TUBE, 1.0f, 0.0f, 6.0f, {0, 0, 0}, {1, 1, 4}, std::sqrt(2.0f + 16.0f)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.type << " angle " << row.angle);
        light->type = row.type;
        light->outer_radius = row.radius;
        light->cone_angle = row.angle;
        light->tube_length = row.length;
        rl_light_update_local_bounds(light);
        EXPECT_NEAR(light->local_center.z, row.centre.z, 1e-5f);
        EXPECT_NEAR(light->local_half_extents.x, row.half.x, 1e-4f);
        EXPECT_NEAR(light->local_half_extents.y, row.half.y, 1e-4f);
        EXPECT_NEAR(light->local_half_extents.z, row.half.z, 1e-5f);
        EXPECT_NEAR(light->local_radius, row.bound_radius, 1e-4f);
        EXPECT_NEAR(light->world_center.z, row.centre.z, 1e-5f) << "the bounds-changed steps ran";
    }
    light->type = RL_LIGHT_DEFAULT;
    light->outer_radius = 99.0f;
    rl_light_update_local_bounds(light);
    EXPECT_NE(light->local_half_extents.x, 99.0f) << "other types keep their bounds";
}

TEST_F(light_support, a_moved_light_resets_its_shadow_cache)
{
    light->transform.pos = {1.0f, 2.0f, 3.0f};
    rl_light_check_shadow_cache(light);
    light->shadow_state = 2;
    light->shadow_slot = 5;
    light->shadow_needs_update = 0;
    rl_light_check_shadow_cache(light);
    EXPECT_EQ(light->shadow_state, 2) << "unchanged transform keeps the cache";
    EXPECT_EQ(light->shadow_slot, 5);

    rl_shadow_generation_advance();
    uint32_t bits;
    std::memcpy(&bits, &light->transform.pos.y, 4);
    bits ^= 1u;
    std::memcpy(&light->transform.pos.y, &bits, 4);
    rl_light_check_shadow_cache(light);
    EXPECT_EQ(light->shadow_state, 0);
    EXPECT_EQ(light->shadow_slot, -2);
    EXPECT_EQ(light->shadow_had_slot, 1);
    EXPECT_EQ(light->shadow_needs_update, 1);
    EXPECT_EQ(light->shadow_stamp, rl_shadow_generation());

    // Words whose sum passes 2^32 wrap without fault.
    light->transform.orient.rvec = {-1.0f, -2.0f, -3.0f};
    light->transform.orient.uvec = {-4.0f, -5.0f, -6.0f};
    rl_light_check_shadow_cache(light);
    EXPECT_EQ(light->shadow_had_slot, 0) << "slot was already -2";

    const struct {
        int32_t state;
        bool first, second;
    } needed[] = {{0, false, true}, {1, true, false}, {2, true, true}, {7, true, true}};
    for (const auto& n : needed) {
        light->shadow_state = n.state;
        bool first = false;
        bool second = false;
        rl_light_shadow_maps_needed(light, &first, &second);
        EXPECT_EQ(first, n.first) << n.state;
        EXPECT_EQ(second, n.second) << n.state;
    }
}

TEST(light_sincos4, matches_the_library_within_single_precision)
{
    const float pi = std::numbers::pi_v<float>;
    const float exact[4] = {0.0f, pi / 2.0f, pi, -pi / 2.0f};
    float s[4];
    float c[4];
    rl_sincos4(s, c, exact);
    const float sines[4] = {0.0f, 1.0f, 0.0f, -1.0f};
    const float cosines[4] = {1.0f, 0.0f, -1.0f, 0.0f};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(s[i], sines[i], 1e-6f) << i;
        EXPECT_NEAR(c[i], cosines[i], 1e-6f) << i;
    }
    for (float a = -20.0f; a < 20.0f; a += 0.37f) {
        const float four[4] = {a, a + 0.1f, -a, a * 0.5f};
        rl_sincos4(s, c, four);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(s[i], std::sin(four[i]), 2e-6f) << four[i];
            EXPECT_NEAR(c[i], std::cos(four[i]), 2e-6f) << four[i];
        }
    }
}

}  // namespace
