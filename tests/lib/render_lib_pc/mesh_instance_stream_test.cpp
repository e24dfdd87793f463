// The mesh instance stream: packing, its capacity edges, the shared buffer,
// and the batched pass that holds one.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "lib/render_lib/rl_generic_mesh_instance_stream.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_renderer_metrics.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_batched_pass.h"

namespace {

class mesh_instance_stream : public ::testing::Test {
protected:
    void SetUp() override
    {
        stream = rl_generic_mesh_instance_stream_alloc();
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->capacity, 0);
        ASSERT_TRUE(stream->init());
        rl_renderer::instance()->metrics->warnings = 0;
    }
    void TearDown() override
    {
        if (stream != nullptr) {
            stream->release();
        }
    }
    static uint32_t warnings() { return rl_renderer::instance()->metrics->warnings; }

    rl_test_renderer renderer;
    rl_generic_mesh_instance_stream* stream = nullptr;
};

TEST_F(mesh_instance_stream, a_record_packs_to_columns_and_colour_words)
{
    rl_instance_record in = {};
    for (int32_t row = 0; row < 4; ++row) {
        for (int32_t axis = 0; axis < 3; ++axis) {
            in.rows[row][axis] = float(row * 10 + axis);
        }
    }
    const float colors[4][4] = {
        {1.0f, 0.0f, 0.0f, 1.0f}, {0.999f, 0.5f, 0.25f, 0.0f}, {2.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.5f}};
    std::copy(&colors[0][0], &colors[0][0] + 16, &in.colors[0][0]);
    rl_packed_instance out;
    stream->pack(&out, in);
    for (int32_t axis = 0; axis < 3; ++axis) {
        for (int32_t row = 0; row < 4; ++row) {
            EXPECT_EQ(out.columns[axis][row], float(row * 10 + axis)) << axis << ", " << row;
        }
    }
    // Alpha in the top byte, then x, y, z; 0.999 truncates to 254; 2.0
    // keeps the low 8 bits of 510.
    EXPECT_EQ(out.colors[0], 0xFFFF0000u);
    EXPECT_EQ(out.colors[1], 0x00FE7F3Fu);
    EXPECT_EQ(out.colors[2], 0xFFFEFFFFu);
    EXPECT_EQ(out.colors[3], 0x7F0000FFu);
}

TEST_F(mesh_instance_stream, the_last_record_fits_one_by_one_but_not_in_a_block_ending_at_the_capacity)
{
    const rl_instance_record record = {};
    std::vector<rl_packed_instance> block(4);
    stream->count = RL_MESH_INSTANCE_RECORDS - 4;
    EXPECT_EQ(stream->add_packed(block.data(), 4), -1) << "a block must end before the capacity";
    EXPECT_EQ(warnings() & RL_METRICS_INSTANCE_STREAM_FULL, RL_METRICS_INSTANCE_STREAM_FULL);
    rl_renderer::instance()->metrics->warnings = 0;
    stream->count = RL_MESH_INSTANCE_RECORDS - 5;
    EXPECT_EQ(stream->add_packed(block.data(), 4), RL_MESH_INSTANCE_RECORDS - 5);
    EXPECT_EQ(stream->add(record), RL_MESH_INSTANCE_RECORDS - 1) << "the 65,536th record";
    EXPECT_EQ(warnings(), 0u);
    EXPECT_EQ(stream->add(record), -1);
    EXPECT_EQ(stream->add_single(record), -1);
    EXPECT_EQ(warnings() & RL_METRICS_INSTANCE_STREAM_FULL, RL_METRICS_INSTANCE_STREAM_FULL);
    stream->count = 0;
    EXPECT_EQ(stream->add_many(&record, 0), -1) << "nothing added";
    const rl_instance_record three[3] = {};
    EXPECT_EQ(stream->add_many(three, 3), 0);
    EXPECT_EQ(stream->add_single(record), 3);
}

TEST_F(mesh_instance_stream, threads_adding_at_once_get_distinct_records)
{
    constexpr int32_t k_threads = 4;
    constexpr int32_t k_each = 1000;
    std::vector<std::vector<int32_t>> got(k_threads);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < k_threads; ++t) {
        threads.emplace_back([&, t] {
            rl_instance_record record = {};
            record.rows[3][0] = float(t);
            for (int32_t i = 0; i < k_each; ++i) {
                got[t].push_back(stream->add(record));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    std::vector<int32_t> owner(k_threads * k_each, -1);
    for (int32_t t = 0; t < k_threads; ++t) {
        for (const int32_t index : got[t]) {
            ASSERT_GE(index, 0);
            EXPECT_EQ(owner[index], -1);
            owner[index] = t;
            EXPECT_EQ(stream->records[index].columns[0][3], float(t));
        }
    }
}

TEST_F(mesh_instance_stream, streams_share_one_buffer_and_a_pass_holds_one)
{
    rl_generic_mesh_instance_stream* const other = rl_generic_mesh_instance_stream_alloc();
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->init());
    EXPECT_EQ(other->records, stream->records);
    other->release();
    EXPECT_NE(stream->records, nullptr) << "the buffer stays while a stream holds it";

    rl_generic_batched_pass* const pass = rl_generic_batched_pass_create();
    ASSERT_NE(pass, nullptr);
    ASSERT_NE(pass->stream, nullptr);
    pass->stream->count = 12;
    pass->begin();
    EXPECT_EQ(pass->stream->capacity, RL_MESH_INSTANCE_RECORDS);
    EXPECT_EQ(pass->stream->count.load(), 0) << "each frame starts the stream over";
    EXPECT_EQ(pass->stream->records, stream->records);
    pass->release();
}

}  // namespace
