#include "game/multi/multi_core/delta_compression/dc_registration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/multi/multi_core/delta_compression/dc_compressors.h"
#include "lib/jolib/util/memory/mempool.h"

namespace {

// Three 4-byte blocks; captures fill every byte with the capture value and
// count the calls.
class block_type final : public dc_type_registration {
public:
    uint32_t get_state_size(const dc_master_object*) override { return 12; }
    void init_default_state(uint8_t* buffer, dc_object_state*) override { std::memset(buffer, 0, 12); }
    void capture_state(uint8_t* buffer, dc_object_state*) override
    {
        ++captures;
        std::memset(buffer, capture_value, 12);
    }
    void apply_state(dc_object_state*, uint32_t) override {}
    void write_create(multi_packet*, dc_master_object*) override {}
    void attach(dc_master_object*) override {}
    void detach(dc_master_object*) override {}
    bool read_create(multi_packet*, dc_master_object*) override { return true; }
    void release_remote(dc_master_object*) override {}
    bool get_facing_position(dc_update_candidate*, vector3*) override { return false; }
    bool get_distance_position(dc_update_candidate*, vector3*) override { return false; }

    int captures = 0;
    uint8_t capture_value = 0xCC;
};

const dc_float_compressor k_one(dc_float_params_make(4, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, false, false));
const dc_float_compressor k_two(dc_float_params_make(6, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, false, false));

struct dc_registration_test : ::testing::Test {
    std::vector<uint8_t> block = std::vector<uint8_t>(DC_ENGINE_POOL_BYTES);
    mempool pool{block.data(), block.size(), "dc registry test", 16, 0};
    block_type reg;

    void SetUp() override
    {
        ASSERT_TRUE(dc_register_all_types(&pool));
        dc_type_init(&reg, 0);
        dc_define_block(&reg, 1, 0, 4);
        dc_define_block(&reg, 2, 4, 4);
        dc_define_block(&reg, 4, 8, 4);
    }
    void TearDown() override { dc_unregister_all_types(&pool); }
};

TEST_F(dc_registration_test, selector_width_follows_the_compressor_count)
{
    dc_field* const f = dc_add_field(&reg, "f", 1, 0, 2);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fixed_compressor, DC_NO_FIXED_COMPRESSOR);
    const int32_t widths[] = {0, 1, 2, 2, 2};  // after 1..5 compressors (the fifth is ignored)
    for (int i = 0; i < 5; ++i) {
        dc_field_add_compressor(f, i % 2 == 0 ? &k_one : &k_two);
        EXPECT_EQ(f->selector_width, widths[i]) << "after " << i + 1;
    }
    EXPECT_EQ(f->compressor_count, 4);
    dc_field_set_fixed_compressor(f, &k_two);
    EXPECT_EQ(f->fixed_compressor, 1);
    const dc_float_compressor other(dc_float_params_make(4, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, false, false));
    dc_field_set_fixed_compressor(f, &other);
    EXPECT_EQ(f->fixed_compressor, DC_NO_FIXED_COMPRESSOR);
}

TEST_F(dc_registration_test, blocks_and_fields_reject_invalid_masks)
{
    struct row {
        uint32_t mask;
        uint32_t block_mask_after;
    };
    const row rows[] = {{3, 7}, {0x10000, 7}, {0x8000, 0x8007}};
    for (const row& r : rows) {
        dc_define_block(&reg, r.mask, 100, 1);
        EXPECT_EQ(reg.block_mask, r.block_mask_after) << r.mask;
    }
    EXPECT_EQ(reg.blocks[15].offset, 100);

    block_type bare;
    dc_type_init(&bare, 0);
    dc_define_block(&bare, 0, 0, 12);
    EXPECT_EQ(bare.block_mask, 0u);
    EXPECT_EQ(bare.blocks[0].size, 12);
    EXPECT_NE(dc_add_field(&bare, "whole", 0, 0, 0), nullptr);
    EXPECT_EQ(dc_add_field(&bare, "outside", 1, 0, 0), nullptr);

    for (uint32_t i = 0; i < DC_MAX_FIELDS; ++i) {
        ASSERT_NE(dc_add_field(&reg, "f", 2, 4, 0), nullptr);
    }
    EXPECT_EQ(dc_add_field(&reg, "seventeenth", 2, 4, 0), nullptr);
    EXPECT_EQ(dc_field_index_of_mask(&reg, 6), 0);
    EXPECT_EQ(dc_field_index_of_mask(&reg, 1), -1);
}

TEST_F(dc_registration_test, registry_slots)
{
    block_type second;
    EXPECT_TRUE(dc_register_type(15, "test", &reg, DC_BASELINE_LIMIT));
    EXPECT_FALSE(dc_register_type(15, "again", &second, DC_BASELINE_LIMIT));
    EXPECT_EQ(dc_get_type(15), &reg);
    EXPECT_EQ(reg.type_id, 15);
    EXPECT_FALSE(reg.no_state);
    EXPECT_FALSE(dc_register_type(16, "out of range", &second, 0));
    EXPECT_TRUE(dc_register_type(4, "stateless", &second, 0));
    EXPECT_TRUE(second.no_state);
    EXPECT_EQ(dc_get_type(16), nullptr);
    EXPECT_EQ(dc_get_type(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(dc_get_type(3), nullptr);
    dc_unregister_all_types(&pool);
    EXPECT_EQ(dc_get_type(15), nullptr);
    EXPECT_FALSE(dc_register_type(15, "no registry", &reg, DC_BASELINE_LIMIT));
}

TEST_F(dc_registration_test, completing_and_merging_states)
{
    dc_add_field(&reg, "a", 1, 0, 0);
    dc_add_field(&reg, "b", 2, 4, 0);
    dc_add_field(&reg, "c", 4, 8, 0);
    EXPECT_EQ(dc_field_bits_to_mask(&reg, 0b101), 5u);

    struct complete_row {
        uint32_t known;
        int captures;
        uint8_t expected[3];  // first byte of each block after completion
    };
    const complete_row complete_rows[] = {
        {7, 0, {0x11, 0x11, 0x11}},
        {5, 1, {0x11, 0xCC, 0x11}},
        {0, 1, {0xCC, 0xCC, 0xCC}},
    };
    for (const complete_row& r : complete_rows) {
        uint8_t state[12];
        std::memset(state, 0x11, sizeof state);
        reg.captures = 0;
        dc_complete_state(&reg, state, r.known, nullptr);
        EXPECT_EQ(reg.captures, r.captures) << r.known;
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(state[4 * b], r.expected[b]) << r.known << " block " << b;
            EXPECT_EQ(state[4 * b + 3], r.expected[b]) << r.known << " block " << b;
        }
    }

    struct merge_row {
        uint32_t a_mask, b_mask, both;
        uint8_t expected[3];
    };
    const merge_row merge_rows[] = {
        {3, 3, 3, {0, 0, 0}},  // equal masks copy nothing
        {1, 6, 0, {0xA, 0xB, 0xB}},
        {3, 6, 2, {0xA, 0, 0xB}},
    };
    for (const merge_row& r : merge_rows) {
        uint8_t a[12], b[12], out[12] = {};
        std::memset(a, 0xA, sizeof a);
        std::memset(b, 0xB, sizeof b);
        EXPECT_EQ(dc_merge_baselines(&reg, out, a, r.a_mask, b, r.b_mask), r.both);
        for (int blk = 0; blk < 3; ++blk) {
            EXPECT_EQ(out[4 * blk], r.expected[blk]) << r.a_mask << "/" << r.b_mask << " block " << blk;
        }
    }
}

}  // namespace
