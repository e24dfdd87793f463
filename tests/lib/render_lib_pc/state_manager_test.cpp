#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_matrix.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_renderer_metrics.h"
#include "lib/render_lib/rl_scene_entity.h"
#include "lib/render_lib/rl_state_data.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib/rl_window_context.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"

namespace {

class state_manager : public ::testing::Test {
protected:
    rl_state_manager* sm() { return rl_get_state_manager(); }
    const float* constant(uint32_t id) { return rl_constant_block_read(rl_state_manager_constants(sm()), id); }

    rl_test_renderer renderer;
};

matrix43 translation(float x, float y, float z)
{
    matrix43 m = rl_identity_transform;
    m.pos = {x, y, z};
    return m;
}

TEST_F(state_manager, the_base_initialise_leaves_the_default_states)
{
    ASSERT_NE(sm(), nullptr);
    const std::vector<std::pair<uint32_t, uint32_t>> states = {{26, 3}, {7, 1}, {9, 2}, {30, 1},  {5, 0}, {6, 4},
                                                               {4, 3},  {0, 0}, {8, 1}, {29, 15}, {12, 0}};
    for (const auto& [state, value] : states) {
        EXPECT_EQ(rl_state_manager_get_render_state(sm(), state), value) << state;
    }
    const auto* generic = static_cast<rl_generic_state_manager*>(sm());
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(generic->render_states.sampler_a[i], 0u);
        EXPECT_EQ(generic->render_states.sampler_b[i], 0u);
    }
    const rl_rect viewport = rl_state_manager_get_viewport_rect(sm());
    const rl_rect scissor = rl_state_manager_get_scissor_rect(sm());
    EXPECT_EQ(viewport.x1, 1280);
    EXPECT_EQ(viewport.y1, 720);
    EXPECT_EQ(scissor.x1, 1280);
    EXPECT_EQ(scissor.y1, 720);
    float minimum = -1.0f;
    float maximum = -1.0f;
    rl_state_manager_get_depth_range(sm(), &minimum, &maximum);
    EXPECT_EQ(minimum, 0.0f);
    EXPECT_EQ(maximum, 1.0f);
    const rl_state_data* const d = sm()->state_data;
    EXPECT_EQ(d->viewport_depth_offset, 0);
    EXPECT_EQ(d->tint_color[2], 1.0f);
    EXPECT_EQ(d->base_color[3], 1.0f);
    EXPECT_EQ(d->scalar_i, 1.0f);
    EXPECT_FLOAT_EQ(d->scalar_j, 3.0f / 255.0f);
    EXPECT_FLOAT_EQ(d->scalar_k, 0.33f);
    EXPECT_FLOAT_EQ(constant(43)[0], 3.0f / 255.0f);
    EXPECT_FLOAT_EQ(constant(44)[0], 0.33f);
    EXPECT_EQ(constant(42)[0], 1.0f);
    EXPECT_NE(rl_renderer::instance()->metrics, nullptr);
    EXPECT_NE(rl_renderer::instance()->texture_manager, nullptr);
}

TEST_F(state_manager, texture_sources_exclude_each_other)
{
    rl_state_manager_set_texture(sm(), 5);
    sm()->dirty = 0;
    rl_state_manager_set_texture(sm(), 5);
    EXPECT_EQ(sm()->dirty, 0) << "the same texture twice sets no dirty mark";

    rl_state_manager_set_video_planes(sm(), 1, -1, 3);
    EXPECT_EQ(rl_state_manager_get_texture(sm()), 5) << "a -1 plane keeps the texture";
    rl_state_manager_set_video_planes(sm(), 1, 2, 3);
    EXPECT_EQ(rl_state_manager_get_texture(sm()), -1);

    rl_state_manager_set_material_id(sm(), 42);
    int32_t planes[3];
    rl_state_manager_get_video_planes(sm(), planes);
    EXPECT_EQ(planes[0], -1);
    EXPECT_EQ(rl_state_manager_get_material_id(sm()), 42u);
    rl_state_manager_set_texture(sm(), 7);
    EXPECT_EQ(rl_state_manager_get_material_id(sm()), 0xFFFFu);
    sm()->clear_texture_selection();
    EXPECT_EQ(rl_state_manager_get_texture(sm()), -1);
}

TEST_F(state_manager, the_viewport_matrix_maps_clip_space_to_pixels)
{
    sm()->set_viewport({0, 0, 1280, 720});
    const float rows[4][4] = {{640, 0, 0, 0}, {0, -360, 0, 0}, {0, 0, 1, 0}, {640, 360, 0, 1}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(rl_get(sm()->viewport_matrix, r, c), rows[r][c]) << r << "," << c;
        }
    }
}

TEST_F(state_manager, the_transform_stack_composes_and_returns)
{
    rl_state_manager_set_object_transform(sm(), translation(1, 2, 3));
    matrix43 turn = rl_identity_transform;
    turn.orient = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};  // a quarter turn about y
    turn.pos = {10, 0, 0};
    rl_state_manager_push_transform(sm(), turn);
    // The pushed transform first, then the one below.
    EXPECT_EQ(rl_state_manager_get_transform(sm()).pos.x, 11.0f);
    EXPECT_EQ(rl_state_manager_get_transform(sm()).orient.rvec.z, -1.0f);
    rl_state_manager_pop_transform(sm());
    EXPECT_EQ(rl_state_manager_get_transform(sm()).pos.z, 3.0f);
    rl_state_manager_pop_transform(sm());  // at the base: nothing
    EXPECT_EQ(sm()->transform_top, 0);

    for (int i = 0; i < 20; ++i) {
        rl_state_manager_push_transform(sm(), translation(1, 0, 0));
    }
    EXPECT_EQ(sm()->transform_top, RL_TRANSFORM_STACK_DEPTH - 1) << "pushes beyond 16 entries are ignored";
    EXPECT_EQ(rl_state_manager_get_transform(sm()).pos.x, 1.0f + 15.0f);
}

TEST_F(state_manager, snapshots_restore_through_the_setters)
{
    const float red[4] = {1, 0, 0, 1};
    const float white[4] = {1, 1, 1, 1};
    sm()->set_scissor_rect({1, 2, 3, 4});
    rl_state_manager_set_tint_color(sm(), red);
    sm()->set_value_j(0.5f);
    rl_state_manager_push_snapshot(sm());
    sm()->set_scissor_rect({5, 6, 7, 8});
    rl_state_manager_set_tint_color(sm(), white);
    sm()->set_value_j(0.75f);
    rl_state_manager_pop_snapshot(sm());
    EXPECT_EQ(rl_state_manager_get_scissor_rect(sm()).x0, 1);
    EXPECT_EQ(sm()->state_data->tint_color[1], 0.0f);
    EXPECT_EQ(constant(42)[1], 0.0f) << "the tint constant follows the restored tint";
    EXPECT_EQ(sm()->state_data->scalar_k, 0.75f) << "value j is not restored";

    // A fifth snapshot is ignored, the state-group push still happens.
    auto* const generic = static_cast<rl_generic_state_manager*>(sm());
    sm()->snapshot_top = RL_SNAPSHOT_DEPTH;
    const int32_t top = generic->stacks.values[0].top;
    rl_state_manager_push_snapshot(sm());
    EXPECT_EQ(sm()->snapshot_top, RL_SNAPSHOT_DEPTH);
    EXPECT_EQ(generic->stacks.values[0].top, top + 1);
}

TEST_F(state_manager, setters_write_their_engine_constants)
{
    const float c[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    sm()->set_value_c(c);
    EXPECT_EQ(constant(40)[2], 0.3f);
    EXPECT_EQ(constant(40)[3], 1.0f);
    sm()->set_camera_offset({4.0f, 5.0f, 6.0f});
    EXPECT_EQ(constant(22)[0], 4.0f);
    EXPECT_EQ(constant(22)[3], 0.0f);
    const float tint[4] = {0.5f, 1.0f, 1.0f, 0.5f};
    const float base[4] = {1.0f, 0.5f, 1.0f, 0.5f};
    rl_state_manager_set_tint_color(sm(), tint);
    sm()->set_base_color(base);
    sm()->set_scale_a(2.0f);
    sm()->set_scale_b(3.0f);
    EXPECT_FLOAT_EQ(constant(42)[0], 0.5f * 6.0f);
    EXPECT_FLOAT_EQ(constant(42)[1], 0.5f * 6.0f);
    EXPECT_FLOAT_EQ(constant(42)[3], 0.25f) << "alpha without the factors";
    const float floats[3] = {1.0f, 2.0f, 3.0f};
    const uint32_t values[5] = {7, 8, 9, 10, 11};
    sm()->set_value_f(floats, values);
    uint32_t w = 0;
    std::memcpy(&w, &constant(5)[3], sizeof w);
    EXPECT_EQ(w, 7u);
    std::memcpy(&w, &constant(4)[3], sizeof w);
    EXPECT_EQ(w, 11u);
}

TEST_F(state_manager, a_tint_within_the_tolerance_is_ignored)
{
    const float tint[4] = {1.00005f, 1.0f, 0.99995f, 1.0f};
    sm()->dirty = 0;
    rl_state_manager_set_tint_color(sm(), tint);
    EXPECT_EQ(sm()->dirty, 0);
    EXPECT_EQ(sm()->state_data->tint_color[0], 1.0f);
    const float other[4] = {1.0f, 1.0f, 1.0f, 0.9f};
    rl_state_manager_set_tint_color(sm(), other);
    EXPECT_EQ(sm()->dirty, 1);
    EXPECT_EQ(constant(42)[3], 0.9f);
}

TEST_F(state_manager, the_constant_table_places_every_id)
{
    // Ids 4 and 25 name the same register, id 39 spans id 40's.
    rl_state_manager_set_constant4(sm(), 25, 1, 2, 3, 4);
    EXPECT_EQ(constant(4)[1], 2.0f);
    rl_state_manager_set_constant4(sm(), 40, 9, 9, 9, 9);
    EXPECT_EQ(constant(39)[4], 9.0f);
    // The last id fills buffer 10 whole; ids above 86 are ignored, and
    // buffer 4 has no copy.
    std::vector<float> whole(52 * 4, 5.0f);
    rl_set_shader_constant_by_id(sm(), 86, whole.data());
    EXPECT_EQ(constant(86)[52 * 4 - 1], 5.0f);
    EXPECT_EQ(constant(46), nullptr);
    rl_set_shader_constant_by_id(sm(), 46, whole.data());
    rl_state_manager_set_constant4(sm(), 87, 1, 1, 1, 1);
    EXPECT_EQ(rl_engine_constants[86].buffer, 10);
    EXPECT_EQ(rl_engine_constants[72].first_register, 16);
    EXPECT_EQ(rl_engine_constants[85].first_register, 33);
    rl_constant_block* const block = rl_state_manager_constants(sm());
    int32_t copied = 0;
    for (int b = 0; b < RL_ENGINE_BUFFERS; ++b) {
        copied += block->buffers[b].copy != nullptr ? rl_engine_buffer_registers[b] : 0;
    }
    EXPECT_EQ(copied, RL_CONSTANT_COPY_REGISTERS);
    // A negative first register and a range beyond the buffer are ignored.
    block->buffers[3].dirty = 0;
    EXPECT_EQ(rl_set_shader_constants(block, 3, -1, 1, whole.data(), true), 0u);
    EXPECT_EQ(rl_set_shader_constants(block, 3, 13, 2, whole.data(), true), 0u);
    EXPECT_EQ(block->buffers[3].dirty, 0);
}

TEST_F(state_manager, the_pair_constant_is_written_when_it_changes)
{
    rl_renderer_set_pair_constant(0.25f, 0.5f);
    EXPECT_EQ(constant(2)[1], 0.5f);
    rl_state_manager_set_constant4(sm(), 2, 0, 0, 0, 0);
    rl_renderer_set_pair_constant(0.25f, 0.5f);
    EXPECT_EQ(constant(2)[1], 0.0f) << "the same pair writes nothing";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    rl_renderer_set_pair_constant(nan, 0.5f);
    rl_state_manager_set_constant4(sm(), 2, 0, 0, 0, 0);
    rl_renderer_set_pair_constant(nan, 0.5f);
    EXPECT_EQ(constant(2)[1], 0.5f) << "a NaN never equals the stored pair";

    rl_window_context context(800, 600);
    rl_state_manager_set_window_context(sm(), &context);
    rl_state_manager_apply_state_data(sm(), [] {
        rl_state_list list;
        rl_state_list_add(&list, RL_RS_STENCIL_ENABLE, 1);
        return list;
    }());
    rl_reset_frame_states();
    EXPECT_EQ(rl_renderer::instance()->pair_constant[0], -1.0f);
    EXPECT_EQ(rl_state_manager_get_render_state(sm(), RL_RS_STENCIL_ENABLE), 0u);
    EXPECT_EQ(rl_state_manager_get_viewport_rect(sm()).x1, 800);
    EXPECT_EQ(rl_state_manager_get_scissor_rect(sm()).y1, 600);

    rl_renderer::instance()->set_shadow_map_size(2048);
    EXPECT_EQ(context.shadow_map_width, 2048);
    EXPECT_EQ(rl_renderer::instance()->get_shadow_map_size(), 2048);
    rl_state_manager_set_window_context(sm(), nullptr);
    EXPECT_EQ(rl_renderer::instance()->get_shadow_map_size(), 0);
}

// ---- mode presets ----

using pairs = std::vector<std::pair<uint32_t, uint32_t>>;

pairs preset(rl_render_mode kind, uint8_t flag, int32_t mode)
{
    rl_state_list list;
    rl_renderer_mode_preset(kind, flag, mode, &list);
    pairs out;
    for (int32_t i = 0; i < list.count; ++i) {
        out.emplace_back(list.pairs[i].state, list.pairs[i].value);
    }
    return out;
}

struct preset_case {
    rl_render_mode kind;
    uint8_t flag;
    int32_t mode;
    pairs expected;
};

// Written out by hand from the presets' rules (m = M != 0; b0, b1 the low
// bits of M).
const preset_case k_presets[] = {
    {rl_render_mode::mask, 0, 0, {{1, 1}, {2, 1}, {35, 0}, {0, 0}}},
    {rl_render_mode::mask, 1, 0, {{1, 1}, {2, 0}, {35, 0}, {0, 0}}},
    {rl_render_mode::mask, 0, -1, {{1, 2}, {2, 1}, {35, 0}, {0, 1}}},
    {rl_render_mode::mask, 1, -1, {{1, 2}, {2, 4}, {35, 0}, {0, 1}}},
    {rl_render_mode::mask, 0, 1, {{1, 2}, {2, 1}, {37, 1}, {38, 1}, {35, 1}, {0, 1}, {36, 0}}},
    {rl_render_mode::mask, 1, 1, {{1, 2}, {2, 4}, {37, 1}, {38, 0}, {35, 1}, {0, 1}, {36, 0}}},
    {rl_render_mode::mask, 0, 2, {{1, 1}, {2, 1}, {37, 2}, {38, 1}, {35, 1}, {0, 0}, {36, 1}}},
    {rl_render_mode::mask, 1, 2, {{1, 1}, {2, 0}, {37, 2}, {38, 4}, {35, 1}, {0, 0}, {36, 1}}},
    {rl_render_mode::mask, 0, 3, {{1, 2}, {2, 1}, {37, 2}, {38, 1}, {35, 1}, {0, 1}, {36, 1}}},
    {rl_render_mode::mask, 1, 3, {{1, 2}, {2, 4}, {37, 2}, {38, 4}, {35, 1}, {0, 1}, {36, 1}}},
    {rl_render_mode::simple, 0, 0, {{1, 1}, {2, 1}, {32, 1}, {33, 0}, {0, 0}}},
    {rl_render_mode::simple, 1, 0, {{1, 1}, {2, 0}, {32, 1}, {33, 0}, {0, 0}}},
    {rl_render_mode::simple, 0, -1, {{1, 2}, {2, 1}, {32, 0}, {33, 1}, {0, 1}}},
    {rl_render_mode::simple, 1, 2, {{1, 2}, {2, 4}, {32, 0}, {33, 1}, {0, 1}}},
    {rl_render_mode::full,
     1,
     0,
     {{1, 1},
      {2, 0},
      {0, 0},
      {35, 0},
      {37, 1},
      {38, 0},
      {36, 0},
      {41, 2},
      {42, 0},
      {49, 7},
      {44, 1},
      {45, 0},
      {43, 0},
      {47, 2},
      {48, 0},
      {50, 7}}},
    {rl_render_mode::full,
     0,
     -1,
     {{1, 2},
      {2, 4},
      {0, 1},
      {35, 1},
      {37, 2},
      {38, 4},
      {36, 1},
      {41, 2},
      {42, 0},
      {49, 7},
      {44, 2},
      {45, 4},
      {43, 1},
      {47, 2},
      {48, 0},
      {50, 7}}},
};

TEST(renderer_presets, give_the_pair_lists_of_each_mode)
{
    for (const preset_case& c : k_presets) {
        SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " F " << int(c.flag) << " M " << c.mode);
        EXPECT_EQ(preset(c.kind, c.flag, c.mode), c.expected);
    }
    // The full preset does not read the flag byte.
    EXPECT_EQ(preset(rl_render_mode::full, 0, 3), preset(rl_render_mode::full, 1, 3));
}

TEST_F(state_manager, nested_modes_apply_once_and_switch_off_at_the_outermost_end)
{
    rl_renderer* const r = rl_renderer::instance();
    r->begin_mask_mode(3);
    EXPECT_EQ(sm()->mode, 3);
    EXPECT_EQ(rl_state_manager_get_render_state(sm(), 36), 1u);
    const rl_state_list poke = [] {
        rl_state_list list;
        rl_state_list_add(&list, 36, 9);
        return list;
    }();
    rl_state_manager_apply_state_data(sm(), poke);
    r->begin_mask_mode(1);  // nested: nothing
    EXPECT_EQ(sm()->mode, 3);
    EXPECT_EQ(rl_state_manager_get_render_state(sm(), 36), 9u);
    rl_material_library_thread_state()->current_id = 12;
    r->end_mask_mode();  // inner end: nothing
    EXPECT_EQ(rl_state_manager_get_render_state(sm(), 36), 9u);
    EXPECT_EQ(rl_material_library_thread_state()->current_id, 12u);
    r->end_mask_mode();
    EXPECT_EQ(sm()->mode, 0);
    EXPECT_EQ(rl_state_manager_get_render_state(sm(), 0), 0u);
    EXPECT_EQ(rl_state_manager_get_render_state(sm(), 35), 0u);
    EXPECT_EQ(rl_material_library_thread_state()->current_id, RL_MATERIAL_ID_NONE);
    r->end_mask_mode();  // unbalanced: nothing
    EXPECT_EQ(sm()->begin_depth, 0);
}

// ---- display modes ----

class mode_list_renderer : public rl_generic_renderer {
public:
    explicit mode_list_renderer(std::vector<rl_display_mode> list) : modes(std::move(list)) {}
    int32_t get_mode_count(int32_t) override { return int32_t(modes.size()); }
    void get_display_mode(int32_t, int32_t index, rl_display_mode* out) override { *out = modes[index]; }
    std::vector<rl_display_mode> modes;
};

TEST(renderer_display_modes, the_closest_refresh_rate_of_the_wanted_size_wins)
{
    struct row {
        const char* name;
        std::vector<rl_display_mode> modes;
        rl_display_mode wanted;
        int32_t expected;
    };
    const row rows[] = {
        {"no mode", {}, {1280, 720, 60, 1}, -1},
        {"no mode of the size", {{1920, 1080, 60, 1}, {1280, 1024, 60, 1}}, {1280, 720, 60, 1}, -1},
        {"closest rate", {{1280, 720, 50, 1}, {1920, 1080, 60, 1}, {1280, 720, 59940, 1000}}, {1280, 720, 60, 1}, 2},
        {"equal distances keep the first", {{1280, 720, 59, 1}, {1280, 720, 61, 1}}, {1280, 720, 60, 1}, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        mode_list_renderer renderer(r.modes);
        EXPECT_EQ(renderer.find_closest_display_mode(0, r.wanted), r.expected);
    }
}

}  // namespace
