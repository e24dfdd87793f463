// The primitive renderer on the null device: batching, strip joins and
// splits, state words, the device side's draw, and queued mode recorded on
// the main thread and replayed by a render thread of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_state_data.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_test_primitive_spy.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_constant_block.h"
#include "lib/render_lib_pc/rl_generic_primitive_renderer.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "support/counting_context.h"

namespace {

float vertex_x(const std::vector<uint8_t>& bytes, int32_t size, int32_t index)
{
    float x = 0.0f;
    std::memcpy(&x, bytes.data() + size_t(index * size), sizeof(x));
    return x;
}

// Fills n 2D vertices whose x is first, first + 1, ...
void fill_2d(uint8_t* at, int32_t n, float first)
{
    for (int32_t i = 0; i < n; ++i) {
        rl_prim_vertex_2d v = {first + float(i), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, {1, 2, 3, 4}};
        std::memcpy(at + i * RL_PRIMITIVE_VERTEX_2D, &v, sizeof(v));
    }
}

class primitives : public ::testing::Test {
protected:
    void SetUp() override
    {
        spy = spy_primitive_renderer::install();
        ASSERT_NE(spy, nullptr);
        m = static_cast<rl_generic_state_manager*>(rl_get_state_manager());
        rl_generic_renderer_get()->begin_frame();
        renderer.platform.clear_calls();
    }

    std::vector<float> xs(const spy_primitive_renderer::draw& d) const
    {
        std::vector<float> out;
        const int32_t size = rl_primitive_vertex_size(d.type);
        for (int32_t i = 0; i < int32_t(d.bytes.size()) / size; ++i) {
            out.push_back(vertex_x(d.bytes, size, i));
        }
        return out;
    }

    rl_test_renderer renderer;
    spy_primitive_renderer* spy = nullptr;
    rl_generic_state_manager* m = nullptr;
};

TEST_F(primitives, strip_runs_are_joined_with_two_or_three_degenerate_vertices)
{
    struct row {
        int32_t first_run;
        std::vector<float> xs;
    };
    const row rows[] = {
        // Even count: the last vertex once, then a slot for the next run's first.
        {4, {0, 1, 2, 3, 3, 10, 10, 11, 12, 13}},
        // Odd count: the last vertex twice keeps the winding.
        {3, {0, 1, 2, 2, 2, 10, 10, 11, 12, 13}},
    };
    for (const row& r : rows) {
        spy->draws.clear();
        rl_primitive_renderer_begin(8, nullptr);
        fill_2d(rl_primitive_renderer_reserve(r.first_run), r.first_run, 0.0f);
        fill_2d(rl_primitive_renderer_reserve(4), 4, 10.0f);
        rl_primitive_renderer_end();
        ASSERT_EQ(spy->draws.size(), 1u);
        EXPECT_EQ(spy->draws[0].primitives, int32_t(r.xs.size()) - 2);
        EXPECT_EQ(spy->draws[0].reservations, 2);
        EXPECT_EQ(xs(spy->draws[0]), r.xs);
    }
    const std::vector<gpu::NullCall> calls = renderer.platform.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].topology, gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    EXPECT_EQ(calls[0].count, 10u);
}

TEST_F(primitives, an_empty_batch_draws_nothing_and_closes)
{
    rl_primitive_renderer_begin(15, nullptr);
    const rl_primitive_renderer_state* const s = rl_primitive_renderer_end();
    EXPECT_TRUE(spy->draws.empty());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->vertex_count, -1);
    EXPECT_EQ(s->type, -1);
    EXPECT_EQ(rl_primitive_renderer_reserve(3), nullptr) << "no batch is open";
}

TEST_F(primitives, a_batch_past_16128_bytes_draws_and_goes_on_with_its_word_applied_again)
{
    const uint32_t word = 5;  // source alpha blending
    rl_primitive_renderer_begin(15, &word);
    const int32_t fitting = RL_PRIMITIVE_BATCH_BYTES / RL_PRIMITIVE_VERTEX_2D;  // 576
    fill_2d(rl_primitive_renderer_reserve(fitting), fitting, 0.0f);
    // Another block in between: the word has to be applied again.
    rl_state_list off;
    rl_state_list_add(&off, RL_RS_BLEND_ENABLE, 0);
    rl_state_manager_apply_state_data(m, off);
    fill_2d(rl_primitive_renderer_reserve(3), 3, 1000.0f);
    rl_primitive_renderer_end();
    ASSERT_EQ(spy->draws.size(), 2u);
    EXPECT_EQ(spy->draws[0].primitives, fitting / 3);
    EXPECT_EQ(spy->draws[1].primitives, 1);
    EXPECT_EQ(xs(spy->draws[1]), (std::vector<float>{1000, 1001, 1002}));
    EXPECT_EQ(m->render_states.values[RL_RS_BLEND_ENABLE], 1u);
    // The first part drew with the caller's block, the rest with the word.
    const std::vector<gpu::NullCall> calls = renderer.platform.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[1].blend, calls[0].blend);
}

TEST_F(primitives, state_words_become_these_pairs)
{
    using pairs = std::vector<std::pair<uint32_t, uint32_t>>;
    const pairs first = {{6, 6}, {21, 0}, {29, 15}};
    struct row {
        const char* name;
        uint32_t word;
        pairs fields;
    };
    auto word = [](uint32_t blend, uint32_t depth, uint32_t stencil, uint32_t cull, uint32_t reference) {
        return blend | depth << 8 | stencil << 12 | cull << 16 | reference << 20;
    };
    // From the table of blend, depth, stencil and cull codes.
    const row rows[] = {
        {"all off", word(0, 0, 0, 0, 0), {{0, 0}, {5, 0}, {7, 0}, {12, 0}, {26, 2}}},
        {"unchanged codes", word(3, 3, 6, 2, 0), {}},
        {"more unchanged", word(18, 15, 15, 15, 7), {}},
        {"alpha test at 128", word(15, 5, 6, 2, 128), {{0, 0}, {5, 1}, {6, 4}, {4, 128}}},
        {"alpha blend, test equal, stencil equal, back faces",
         word(5, 2, 2, 1, 0),
         {{0, 1},
          {1, 2},
          {2, 4},
          {3, 0},
          {5, 0},
          {7, 1},
          {9, 1},
          {8, 0},
          {12, 1},
          {14, 1},
          {18, 1},
          {15, 0},
          {17, 0},
          {16, 0},
          {13, 0},
          {26, 3}}},
        {"reverse subtract, depth writes, stencil not equal",
         word(10, 4, 3, 9, 0),
         {{0, 1},
          {1, 2},
          {2, 1},
          {3, 2},
          {5, 0},
          {7, 1},
          {9, 2},
          {8, 1},
          {12, 1},
          {14, 5},
          {18, 1},
          {15, 0},
          {17, 0},
          {16, 0},
          {13, 0}}},
        {"separate alpha, mark stencil 0 without colour",
         word(17, 1, 4, 0, 0),
         {{0, 1},  {1, 2},  {2, 4},  {3, 0},  {5, 0},  {31, 1}, {32, 1}, {33, 1}, {7, 1},  {9, 2}, {8, 0},
          {12, 1}, {14, 6}, {16, 1}, {18, 0}, {13, 1}, {5, 1},  {6, 3},  {4, 0},  {29, 0}, {26, 2}}},
    };
    for (const row& r : rows) {
        rl_state_list list;
        rl_primitive_state_pairs(r.word, &list);
        pairs got;
        for (int32_t i = 0; i < list.count; ++i) {
            got.emplace_back(list.pairs[i].state, list.pairs[i].value);
        }
        pairs expected = first;
        expected.insert(expected.end(), r.fields.begin(), r.fields.end());
        EXPECT_EQ(got, expected) << r.name;
    }
}

TEST_F(primitives, a_repeated_word_is_applied_once_until_another_block_comes_in_between)
{
    const uint32_t word = 1;  // additive blending
    rl_primitive_renderer_apply_state_word(&word);
    EXPECT_EQ(m->render_states.values[RL_RS_SOURCE_BLEND], 1u);
    // A value changed behind the renderer's back stays while the word is
    // the one applied last...
    m->render_states.values[RL_RS_SOURCE_BLEND] = 7;
    rl_primitive_renderer_apply_state_word(&word);
    EXPECT_EQ(m->render_states.values[RL_RS_SOURCE_BLEND], 7u);
    // ...and is set again once another block was applied.
    rl_state_list other;
    rl_state_list_add(&other, RL_RS_DEPTH_WRITE, 0);
    rl_state_manager_apply_state_data(m, other);
    rl_primitive_renderer_apply_state_word(&word);
    EXPECT_EQ(m->render_states.values[RL_RS_SOURCE_BLEND], 1u);
    // -1 leaves every state alone.
    m->render_states.values[RL_RS_SOURCE_BLEND] = 7;
    const uint32_t none = RL_PRIMITIVE_WORD_NONE;
    rl_primitive_renderer_apply_state_word(&none);
    rl_primitive_renderer_begin(15, &none);
    rl_primitive_renderer_end();
    EXPECT_EQ(m->render_states.values[RL_RS_SOURCE_BLEND], 7u);
}

TEST_F(primitives, the_device_side_draws_the_vertices_of_each_kind_and_maps_the_viewport_for_screen_kinds)
{
    struct row {
        int32_t type;
        int32_t primitives;
        uint32_t vertices;
        uint32_t topology;
        bool screen;
    };
    const row rows[] = {
        {8, 2, 4, gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, true},
        {17, 2, 6, gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, false},
        {4, 3, 6, gpu::D3D11_PRIMITIVE_TOPOLOGY_LINELIST, true},
        {0, 3, 4, gpu::D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP, true},
    };
    for (const row& r : rows) {
        renderer.platform.clear_calls();
        rl_state_manager_set_constant4(m, 24, 9.0f, 9.0f, 9.0f, 9.0f);
        int32_t offset = -1;
        const int32_t size = rl_primitive_vertex_size(r.type);
        ASSERT_NE(spy->alloc_vertices(int32_t(r.vertices) * size, &offset, false, true), nullptr);
        spy->rl_generic_primitive_renderer::draw_batch(r.type, offset, r.primitives, 1, false);
        const std::vector<gpu::NullCall> calls = renderer.platform.calls();
        ASSERT_EQ(calls.size(), 1u) << r.type;
        EXPECT_EQ(calls[0].count, r.vertices) << r.type;
        EXPECT_EQ(calls[0].topology, r.topology) << r.type;
        EXPECT_EQ(calls[0].vertex_strides[0], uint32_t(size)) << r.type;
        EXPECT_EQ(spy->immediate_fill, 0) << "the immediate area starts over after a draw";
        const float* const c24 = rl_constant_block_read(&m->constants, 24);
        if (r.screen) {
            EXPECT_FLOAT_EQ(c24[0], 1.0f / 1280.0f) << r.type;
            EXPECT_FLOAT_EQ(c24[1], 1.0f / 720.0f) << r.type;
        } else {
            EXPECT_EQ(c24[0], 9.0f) << "world kinds leave constant 24";
        }
    }
    // Types above 21 are ignored.
    renderer.platform.clear_calls();
    spy->rl_generic_primitive_renderer::draw_batch(22, 0, 1, 1, false);
    EXPECT_TRUE(renderer.platform.calls().empty());
}

TEST_F(primitives, a_draw_that_does_not_fit_behind_the_write_position_starts_the_buffer_over)
{
    int32_t offset = -1;
    const int32_t bytes = 4 * RL_PRIMITIVE_VERTEX_2D;
    ASSERT_NE(spy->alloc_vertices(bytes, &offset, false, true), nullptr);
    spy->rl_generic_primitive_renderer::draw_batch(8, offset, 2, 1, false);
    ASSERT_NE(spy->alloc_vertices(bytes, &offset, false, true), nullptr);
    spy->rl_generic_primitive_renderer::draw_batch(8, offset, 2, 1, false);
    spy->immediate_buffer_position = RL_PRIMITIVE_DIRECT_BYTES - bytes + 4;
    ASSERT_NE(spy->alloc_vertices(bytes, &offset, false, true), nullptr);
    spy->rl_generic_primitive_renderer::draw_batch(8, offset, 2, 1, false);
    const std::vector<gpu::NullCall> calls = renderer.platform.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].vertex_offsets[0], 0u);
    EXPECT_EQ(calls[1].vertex_offsets[0], uint32_t(bytes)) << "appended without a discard";
    EXPECT_EQ(calls[2].vertex_offsets[0], 0u) << "wrapped with a discard";
    EXPECT_EQ(spy->immediate_buffer_position, bytes);
}

// Draws the same frame content either way: two quads in one strip, a
// clear, three triangles with a state word.
void draw_frame_content()
{
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    rl_state_manager_set_draw_color(rl_get_state_manager(), white);
    const uint32_t plain = 0;
    rl_primitive_renderer_begin(8, &plain);
    fill_2d(rl_primitive_renderer_reserve(4), 4, 0.0f);
    fill_2d(rl_primitive_renderer_reserve(4), 4, 10.0f);
    rl_primitive_renderer_end();
    const uint8_t black[4] = {0, 0, 0, 255};
    rl_primitive_renderer_clear(black, RL_PRIMITIVE_CLEAR_COLOR);
    const uint32_t word = 5;
    rl_primitive_renderer_begin(15, &word);
    fill_2d(rl_primitive_renderer_reserve(9), 9, 100.0f);
    rl_primitive_renderer_end();
}

std::vector<std::string> draws_and_clears(const counting_context& counted)
{
    std::vector<std::string> out;
    for (const std::string& name : counted.calls()) {
        if (name == "Draw" || name == "ClearRenderTargetView") {
            out.push_back(name);
        }
    }
    return out;
}

TEST_F(primitives, queued_mode_replays_on_a_render_thread_what_direct_mode_draws)
{
    counting_context counted{rl_get_immediate_context()};
    m->context = &counted;
    // Both runs start from the blend factors the frame leaves behind.
    const uint32_t alpha_blend = 5;
    rl_primitive_renderer_apply_state_word(&alpha_blend);
    draw_frame_content();
    const std::vector<spy_primitive_renderer::draw> direct = spy->draws;
    const std::vector<std::string> direct_calls = draws_and_clears(counted);
    const std::vector<gpu::NullCall> direct_log = renderer.platform.calls();
    ASSERT_EQ(direct.size(), 2u);
    EXPECT_EQ(direct_calls, (std::vector<std::string>{"Draw", "ClearRenderTargetView", "Draw"}));
    spy->draws.clear();
    counted.clear();
    renderer.platform.clear_calls();

    // The main thread records into its deferred state; the render thread
    // holds the immediate context and replays.
    rl_set_thread_deferred(true);
    rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_QUEUED);
    std::atomic<bool> replayed{false};
    spy->begin_frame();
    std::thread render([&] {
        rl_initialize_thread();
        rl_take_immediate_context();
        spy->replay();
        rl_release_immediate_context();
        rl_shutdown_thread();
        replayed = true;
    });
    draw_frame_content();
    spy->end_frame();
    render.join();
    rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_DIRECT);
    rl_set_thread_deferred(false);

    EXPECT_TRUE(replayed);
    EXPECT_EQ(spy->draws, direct);
    EXPECT_EQ(draws_and_clears(counted), direct_calls) << "the clear comes between the draws";
    const std::vector<gpu::NullCall> queued_log = renderer.platform.calls();
    ASSERT_EQ(queued_log.size(), direct_log.size());
    for (size_t i = 0; i < queued_log.size(); ++i) {
        EXPECT_EQ(queued_log[i].topology, direct_log[i].topology);
        EXPECT_EQ(queued_log[i].count, direct_log[i].count);
        EXPECT_EQ(queued_log[i].blend, direct_log[i].blend) << i;
        EXPECT_EQ(queued_log[i].vertex_strides[0], direct_log[i].vertex_strides[0]);
    }
    EXPECT_EQ(spy->frames_in_flight.load(), 0);
    EXPECT_EQ(spy->pending_snapshots.load(), 0);
    EXPECT_EQ(spy->ring_outstanding.load(), 0);
    m->context = nullptr;
}

TEST_F(primitives, shutdown_inside_a_frame_lets_a_waiting_replay_return)
{
    rl_set_thread_deferred(true);
    rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_QUEUED);
    spy->begin_frame();
    std::thread render([&] {
        rl_initialize_thread();
        rl_take_immediate_context();
        spy->replay();  // waits for the end command
        rl_release_immediate_context();
        rl_shutdown_thread();
    });
    rl_primitive_renderer_begin(8, nullptr);
    fill_2d(rl_primitive_renderer_reserve(4), 4, 0.0f);
    rl_primitive_renderer_end();
    rl_primitive_renderer_shutdown();  // the main thread quits inside its frame
    render.join();
    EXPECT_EQ(spy->frames_in_flight.load(), 0);
    EXPECT_EQ(spy->draws.size(), 1u);
    rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_DIRECT);
    rl_set_thread_deferred(false);
}

TEST_F(primitives, a_request_larger_than_the_ring_is_refused_at_once)
{
    rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_QUEUED);
    int32_t offset = 0;
    EXPECT_EQ(spy->alloc_vertices(RL_PRIMITIVE_RING_BYTES + 1, &offset, true, true), nullptr);
    rl_primitive_renderer_begin(8, nullptr);
    EXPECT_EQ(rl_primitive_renderer_reserve(RL_PRIMITIVE_RING_BYTES / RL_PRIMITIVE_VERTEX_2D + 1), nullptr);
    rl_primitive_renderer_end();
    // Direct mode refuses what passes the upload block.
    rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_DIRECT);
    EXPECT_EQ(spy->alloc_vertices(RL_PRIMITIVE_DIRECT_BYTES + 1, &offset, true, true), nullptr);
}

TEST(dynamic_buffer, four_threads_reserve_disjoint_ranges)
{
    rl_test_renderer renderer;
    constexpr int32_t k_threads = 4;
    constexpr int32_t k_maps = 500;
    std::vector<int32_t> offsets[k_threads];
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < k_threads; ++t) {
        threads.emplace_back([t, &offsets] {
            for (int32_t i = 0; i < k_maps; ++i) {
                int32_t offset = -1;
                uint8_t* const at = rl_renderer_map_dynamic_buffer(40, &offset);
                if (at != nullptr) {
                    std::memset(at, t + 1, 48);  // the whole rounded block is the thread's
                    rl_renderer_unmap_dynamic_buffer();
                    offsets[t].push_back(offset);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<int32_t> all;
    for (const std::vector<int32_t>& list : offsets) {
        EXPECT_EQ(list.size(), size_t(k_maps));
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i], int32_t(i * 48)) << "ranges are disjoint and packed";
    }
}

}  // namespace
