#include "game/multi/multi_core/delta_compression/dc_history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "coop_node/dc_test_body.h"
#include "game/multi/multi_core/delta_compression/dc_baseline.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "lib/jolib/util/memory/mempool.h"

namespace {

constexpr uint8_t PEER = 1;

struct dc_history_test : ::testing::Test {
    std::vector<uint8_t> block = std::vector<uint8_t>(DC_ENGINE_POOL_BYTES);
    mempool pool{block.data(), block.size(), "dc history test", 16, 0};
    dc_test_body& reg = dc_test_body_registration();
    dc_master_object entry{};
    dc_object_state state{};

    void SetUp() override
    {
        ASSERT_TRUE(dc_register_all_types(&pool));
        ASSERT_TRUE(dc_test_body_register());
        entry.controller_index = PEER;
        state.entry = &entry;
        state.ack_id = DC_BASELINE_ID_NONE;
    }
    void TearDown() override
    {
        dc_history_clear(&state);
        EXPECT_EQ(dc_baseline_pool_used_bytes(), 0u) << "every baseline went back";
        dc_unregister_all_types(&pool);
    }

    // A baseline of the peer with the position's x, every block known.
    dc_baseline* add(uint32_t time, uint8_t id, float x, uint8_t base_id = DC_BASELINE_ID_NONE)
    {
        dc_baseline* const b = dc_baseline_alloc(&reg, &entry);
        EXPECT_NE(b, nullptr);
        if (b == nullptr) {
            return nullptr;
        }
        reg.init_default_state(b->data, &state);
        dc_test_body_state s;
        std::memcpy(&s, b->data, sizeof s);
        s.position = {x, 0.0f, 0.0f};
        s.hit_points = id;
        std::memcpy(b->data, &s, sizeof s);
        b->time = time;
        b->id = id;
        b->base_id = base_id;
        b->producer = PEER;
        b->valid_mask = static_cast<int32_t>(reg.block_mask);
        dc_history_insert(&state, b);
        return b;
    }

    std::vector<uint8_t> ids() const
    {
        std::vector<uint8_t> out;
        for (const dc_baseline* b = state.history; b != nullptr;) {
            out.push_back(b->id);
            b = b->next != state.history ? b->next : nullptr;
        }
        return out;
    }
};

TEST_F(dc_history_test, equal_times_put_the_later_insertion_first)
{
    add(100, 1, 0.0f);
    dc_baseline* const second = add(100, 2, 0.0f);
    add(200, 3, 10.0f);
    add(50, 4, 0.0f);
    EXPECT_EQ(ids(), (std::vector<uint8_t>{3, 2, 1, 4}));
    EXPECT_EQ(state.baseline_count, 4u);

    dc_baseline* older = nullptr;
    dc_baseline* newer = nullptr;
    dc_history_around(&state, 100, &older, &newer);
    EXPECT_EQ(older, second);
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(newer->id, 3);
    dc_history_around(&state, 10, &older, &newer);
    EXPECT_EQ(older, nullptr);
    EXPECT_EQ(newer->id, 4);

    EXPECT_EQ(dc_history_find(&state, 2, PEER), second);
    EXPECT_EQ(dc_history_find(&state, 2, 0), nullptr);
    EXPECT_EQ(dc_history_find(&state, DC_BASELINE_ID_NONE, PEER), nullptr);
}

TEST_F(dc_history_test, state_at_time_interpolates_between_the_baselines_around_it)
{
    add(100, 1, 0.0f);
    add(200, 2, 10.0f);
    struct row {
        uint32_t time;
        bool result;
        float x;
        uint32_t hit_points;  // blocks outside the interpolation come from the newer baseline
    };
    const row rows[] = {
        {100, true, 0.0f, 2},  // exactly the older baseline: fraction 0
        {150, true, 5.0f, 2},
        {300, true, 10.0f, 2},  // after the newest: held
        {50, false, 0.0f, 1},   // only a newer one: copied, but no state for that time
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.time);
        dc_test_body_state out{};
        EXPECT_EQ(reg.get_state_at_time(reinterpret_cast<uint8_t*>(&out), &state, r.time), r.result);
        EXPECT_FLOAT_EQ(out.position.x, r.x);
        EXPECT_EQ(out.hit_points, r.hit_points);
    }
    dc_history_clear(&state);
    dc_test_body_state untouched{};
    untouched.hit_points = 77;
    EXPECT_FALSE(reg.get_state_at_time(reinterpret_cast<uint8_t*>(&untouched), &state, 100));
    EXPECT_EQ(untouched.hit_points, 77u);
}

TEST_F(dc_history_test, pruning_keeps_the_acknowledged_baseline)
{
    struct row {
        const char* name;
        uint8_t ack_id;
        bool forced;
        std::vector<uint8_t> left;
    };
    // Baselines 0, 1, 2 sent at 0, 100 and 1000 ms; pruned at 1000 ms.
    const row rows[] = {
        {"forced, the acknowledged one is the oldest", 0, true, {2, 0}},
        {"forced, nothing acknowledged", DC_BASELINE_ID_NONE, true, {2}},
        {"unforced, nothing acknowledged: the sent history stays", DC_BASELINE_ID_NONE, false, {2, 1, 0}},
        {"unforced, older than the acknowledged one", 1, false, {2, 1}},
        {"unforced, the acknowledged one is the oldest", 0, false, {2, 1, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        add(0, 0, 0.0f);
        add(100, 1, 1.0f);
        add(1000, 2, 2.0f);
        state.ack_id = r.ack_id;
        dc_history_prune(&state, 1000, r.forced);
        EXPECT_EQ(ids(), r.left);
        dc_history_clear(&state);
    }
}

TEST_F(dc_history_test, dropping_a_producer_forgets_its_acknowledged_baseline)
{
    add(100, 1, 0.0f);
    add(200, 2, 1.0f);
    state.ack_id = 2;
    state.ack_time = 200;
    EXPECT_NE(dc_history_acknowledged(&state), nullptr);
    dc_history_drop_producer(&state, PEER);
    EXPECT_EQ(state.history, nullptr);
    EXPECT_EQ(state.ack_id, DC_BASELINE_ID_NONE);
    EXPECT_EQ(state.ack_time, 0u);
}

}  // namespace
