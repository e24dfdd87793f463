#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_shared_tables.h"
#include "lib/render_lib/rl_startup.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_shader_pools.h"
#include "lib/render_lib_pc/rl_unit_box.h"

namespace {

using startup_strings = std::vector<std::string>;

// What start-up asks of the stand-ins of later parts, in order.
const startup_strings k_full_trace = {
    "rl_shader_pools_init", "rl_shader_library_load_files", "rl_skin_bone_pools_init",
    "rl_generic_render_texture_manager::initialize", "rl_vertex_format_library::reset",
    // "RL: other systems"
    "rl_compositor_startup", "rl_material_library_reset", "rl_material_set_allocator", "rl_particle_renderer_create",
    "rl_particle_renderer::initialise", "rl_shadow_system_get", "rl_shadow_system::initialise",
    "rl_clb_projector_load_shaders", "rl_deformation_weights_init", "rl_star_field_create", "rl_star_field::initialise",
    "rl_meteor_shower_create", "rl_meteor_shower::initialise", "rl_sky_orbitals_init", "rl_unit_box_create",
    // "RL: gpu visibility" and the tables
    "rl_gpu_vis_init", "rl_state_slots_reset", "rl_shuffled_ramp_init"};

uint64_t expected_block_size()
{
    uint64_t total = 0;
    for (rl_factory_registration* r = rl_factory_first(); r != nullptr; r = rl_factory_next(r)) {
        if (r->capacity > 0) {
            total += round_up(uint64_t{r->object_size} * uint64_t(r->capacity), 16);
        }
    }
    return total;
}

TEST(renderer_startup, runs_its_phases_in_order_on_the_null_device)
{
    rl_test_options options;
    options.game_capacities = true;
    rl_test_renderer renderer(options);

    ASSERT_TRUE(rl_is_started());
    EXPECT_EQ(rl_test_phases(),
              (startup_strings{"begin RL: factory", "end", "begin RL: create d3d device", "end",
                               "begin RL: initialize thread", "end", "begin RL: init d3d mempool",
                               "begin RL: init d3d queries", "end", "end", "begin RL: shader library", "end",
                               "begin RL: other systems", "end", "begin RL: gpu visibility", "end"}));
    EXPECT_EQ(call_trace_get(), k_full_trace);
    EXPECT_EQ(rl_factory_block_size(), expected_block_size());
    EXPECT_EQ(rl_factory_find("rl_zbias_decal")->capacity, 20480);
    EXPECT_NE(rl_get_device(), nullptr);
    EXPECT_TRUE(rl_thread_is_initialized());
    EXPECT_NE(rl_get_state_manager(), nullptr);
    ASSERT_NE(rl_primitive_renderer_thread_state(), nullptr);
    EXPECT_EQ(rl_primitive_renderer_thread_state()->mode, RL_PRIMITIVE_MODE_DIRECT);
    EXPECT_EQ(rl_renderer::instance()->ready, 1);
    EXPECT_TRUE(rl_shader_pools_ready());
    EXPECT_EQ(rl_shader_base_pool()->size, RL_SHADER_BASE_POOL_DEFAULT);
    EXPECT_EQ(rl_shader_pool()->size, RL_SHADER_POOL_DEFAULT);
}

TEST(renderer_startup, builds_the_shared_tables)
{
    rl_test_renderer renderer;
    ASSERT_TRUE(rl_is_started());
    for (int32_t i = 0; i < RL_STATE_SLOTS; ++i) {
        EXPECT_EQ(rl_state_slots()[i], 0xFFFF);
    }
    // The ramp holds every value 1/255 ... 254/255 once, no longer in order.
    std::vector<float> ramp(rl_shuffled_ramp(), rl_shuffled_ramp() + RL_SHUFFLED_RAMP_VALUES);
    bool in_order = true;
    for (int32_t i = 0; i < RL_SHUFFLED_RAMP_VALUES; ++i) {
        in_order = in_order && ramp[i] == float(i + 1) / 255.0f;
    }
    EXPECT_FALSE(in_order);
    std::sort(ramp.begin(), ramp.end());
    for (int32_t i = 0; i < RL_SHUFFLED_RAMP_VALUES; ++i) {
        EXPECT_EQ(ramp[i], float(i + 1) / 255.0f);
    }
    int corners_at_half = 0;
    for (int32_t i = 0; i < RL_UNIT_BOX_CORNERS; ++i) {
        const vector3 c = rl_unit_box_corners()[i];
        corners_at_half += std::fabs(c.x) == 0.5f && std::fabs(c.y) == 0.5f && std::fabs(c.z) == 0.5f;
    }
    EXPECT_EQ(corners_at_half, RL_UNIT_BOX_CORNERS);
    for (int32_t i = 0; i < RL_UNIT_BOX_INDICES; ++i) {
        EXPECT_LT(rl_unit_box_indices()[i], RL_UNIT_BOX_CORNERS);
    }
}

TEST(renderer_startup, the_shader_pools_take_the_games_sizes)
{
    rl_test_options options;
    options.start = false;
    rl_test_renderer renderer(options);
    renderer.settings.shader_base_pool_size = 16ull << 20;
    renderer.settings.shader_pool_size = 30ull << 20;
    rl_startup(renderer.settings);
    EXPECT_EQ(rl_shader_base_pool()->size, 16ull << 20);
    EXPECT_EQ(rl_shader_pool()->size, 30ull << 20);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(rl_shader_pool()->base) % 256, 0u);
}

TEST(renderer_startup, stops_after_the_initialise_when_the_device_fails)
{
    rl_test_options options;
    options.fail_device = true;
    rl_test_renderer renderer(options);

    EXPECT_FALSE(rl_is_started());
    EXPECT_EQ(rl_test_phases(), (startup_strings{"begin RL: factory", "end", "begin RL: create d3d device", "end"}));
    EXPECT_EQ(call_trace_get(),
              (startup_strings{"rl_shader_pools_init", "rl_shader_library_load_files", "rl_skin_bone_pools_init"}));
    ASSERT_NE(rl_renderer::instance(), nullptr);
    EXPECT_EQ(rl_renderer::instance()->ready, 0);
    EXPECT_EQ(rl_get_device(), nullptr);
    // The destructor's shutdown releases what was made; LeakSanitizer checks.
}

TEST(renderer_startup, shutdown_is_safe_before_start_and_allows_a_restart)
{
    rl_test_options options;
    options.start = false;
    rl_test_renderer renderer(options);
    rl_shutdown();
    EXPECT_FALSE(rl_is_started());

    rl_startup(renderer.settings);
    ASSERT_TRUE(rl_is_started());
    const std::vector<std::string> phases = rl_test_phases();
    rl_startup(renderer.settings);  // started: nothing
    EXPECT_EQ(rl_test_phases(), phases);

    rl_shutdown();
    EXPECT_FALSE(rl_is_started());
    EXPECT_EQ(rl_renderer::instance(), nullptr);
    EXPECT_EQ(rl_get_state_manager(), nullptr);
    EXPECT_FALSE(rl_shader_pools_ready());
    EXPECT_EQ(rl_factory_block_size(), 0u);

    rl_test_phases().clear();
    rl_startup(renderer.settings);
    EXPECT_TRUE(rl_is_started());
    EXPECT_EQ(rl_test_phases().size(), phases.size());
}

}  // namespace
