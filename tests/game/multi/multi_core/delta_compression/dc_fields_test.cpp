#include "game/multi/multi_core/delta_compression/dc_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "coop_node/dc_test_body.h"
#include "game/multi/multi_core/delta_compression/dc_baseline.h"
#include "game/multi/multi_core/multi_packet.h"
#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/memory/mempool.h"

namespace {

// The test body's field numbers.
enum : uint32_t { F_DATA, F_POSITION, F_ORIENT, F_LINEAR, F_ANGULAR, F_HIT_POINTS, F_COUNT };

struct state_buffer {
    dc_test_body_state s;
    dc_baseline b;
    explicit state_buffer(const dc_test_body_state& value) : s(value)
    {
        dc_baseline_init(&b, reinterpret_cast<uint8_t*>(&s), sizeof(s));
        s = value;
    }
};

dc_test_body_state default_state()
{
    dc_test_body_state s{};
    dc_test_body_registration().init_default_state(reinterpret_cast<uint8_t*>(&s), nullptr);
    return s;
}

dc_test_body_state moved_state()
{
    dc_test_body_state s = default_state();
    s.position = {1.25f, -0.5f, 3.0f};
    quaternion_from_axis_angle(&s.orientation, vector3{0.0f, 1.0f, 0.0f}, 0.4f);
    s.linear_velocity = {2.0f, 0.25f, -1.0f};
    s.angular_velocity = {0.1f, 0.5f, -0.25f};
    s.flags = 2;
    s.hit_points = 70;
    return s;
}

struct dc_fields_test : ::testing::Test {
    std::vector<uint8_t> block = std::vector<uint8_t>(DC_ENGINE_POOL_BYTES);
    mempool pool{block.data(), block.size(), "dc fields test", 16, 0};
    dc_test_body& reg = dc_test_body_registration();

    void SetUp() override
    {
        ASSERT_TRUE(dc_register_all_types(&pool));
        ASSERT_TRUE(dc_test_body_register());
    }
    void TearDown() override { dc_unregister_all_types(&pool); }

    // Chooses, fits everything at level 0 into `bits`, writes, and reads it
    // back over the same base.
    uint32_t round_trip(state_buffer& current, state_buffer& base, uint32_t bits, dc_test_body_state* written,
                        dc_test_body_state* read, int32_t* valid_mask)
    {
        dc_update_candidate c;
        dc_candidate_init(&c, nullptr, &current.b, &base.b);
        dc_choose_compressors(&reg, &c);
        for (uint32_t level = 5; level-- > 0;) {
            dc_fit_fields(&reg, &c, static_cast<int32_t>(level), bits);
        }
        alignas(4) uint8_t wire[256] = {};
        multi_packet out{};
        bitstream_init(&out.stream, wire, sizeof wire, 0);
        state_buffer n(default_state());
        dc_write_fields(&reg, &n.b, &out, &c);
        *written = n.s;

        multi_packet in{};
        multi_packet_init_reader(&in, wire, sizeof wire, out.stream.write_byte_count);
        state_buffer r(default_state());
        dc_read_fields(&reg, nullptr, &r.b, &in, &base.b);
        *read = r.s;
        *valid_mask = r.b.valid_mask;
        return bitstream_bits_written(&out.stream);
    }
};

TEST_F(dc_fields_test, the_reader_rebuilds_exactly_what_the_writer_kept)
{
    state_buffer base(default_state());
    state_buffer current(moved_state());
    dc_test_body_state written{}, read{};
    int32_t valid = 0;
    const uint32_t bits = round_trip(current, base, 2000, &written, &read, &valid);
    EXPECT_EQ(std::memcmp(&written, &read, sizeof(written)), 0);
    EXPECT_EQ(valid, 0x3F);
    // 6 mask bits; data 8; position 1 + 24; orient 49; linear 1 + 24;
    // angular 1 + 24; hit points 32.
    EXPECT_EQ(bits, 6u + 8u + 25u + 49u + 25u + 25u + 32u);
    EXPECT_NEAR(read.position.x, 1.25f, 0.05f);
    EXPECT_EQ(read.hit_points, 70u);
    EXPECT_EQ(read.flags, 2);
}

TEST_F(dc_fields_test, choosing_falls_down_the_ladder_and_keeps_unchanged_fields_apart)
{
    dc_test_body_state far = default_state();
    far.position = {100.0f, 0.0f, 0.0f};  // beyond the delta's 5 m: the raw vector
    far.hit_points = 5;
    state_buffer base(default_state());
    state_buffer current(far);
    dc_update_candidate c;
    dc_candidate_init(&c, nullptr, &current.b, &base.b);
    dc_choose_compressors(&reg, &c);
    EXPECT_EQ(c.changed_mask, (1u << F_POSITION) | (1u << F_HIT_POINTS));
    EXPECT_EQ(c.unchanged_mask, (1u << F_DATA) | (1u << F_ORIENT) | (1u << F_LINEAR) | (1u << F_ANGULAR));
    EXPECT_EQ(c.choice[F_POSITION], 1);
    EXPECT_EQ(c.choice[F_HIT_POINTS], 0);
}

TEST_F(dc_fields_test, fitting_by_level_and_room)
{
    state_buffer base(default_state());
    state_buffer current(moved_state());
    dc_update_candidate c;
    dc_candidate_init(&c, nullptr, &current.b, &base.b);
    dc_choose_compressors(&reg, &c);
    ASSERT_EQ(c.changed_mask, 0x3Fu);
    for (uint32_t i = 0; i < F_COUNT; ++i) {
        c.priority[i] = static_cast<int8_t>(reg.fields[i].base_priority);
    }
    c.priority[F_HIT_POINTS] = 0;

    // Fewer bits than the mask run: nothing.
    EXPECT_EQ(dc_fit_fields(&reg, &c, 2, 5), 0u);
    // Level 2 with room for the mask, the position and the linear velocity
    // only: the angular velocity does not fit and leaves this build.
    EXPECT_EQ(dc_fit_fields(&reg, &c, 2, 6 + 25 + 25 + 10), 6u + 25u + 25u);
    EXPECT_EQ(c.selected_mask, (1u << F_POSITION) | (1u << F_LINEAR));
    EXPECT_EQ(c.changed_mask & (1u << F_ANGULAR), 0u);
    // Level 0 later: a field clamped to 0 is still sent when room remains.
    EXPECT_EQ(dc_fit_fields(&reg, &c, 0, 1000), 8u + 49u + 32u);
    EXPECT_NE(c.selected_mask & (1u << F_HIT_POINTS), 0u);
    // Everything changed is selected: nothing more.
    EXPECT_EQ(dc_fit_fields(&reg, &c, 0, 1000), 0u);
}

TEST_F(dc_fields_test, reading_short_or_unknown_selectors_keeps_the_base)
{
    struct row {
        const char* name;
        uint8_t bytes[4];
        uint32_t length_bits;
        int32_t valid_mask;
    };
    // Bit runs least significant first: mask 0b000010 (position), then the
    // position's 1-bit selector.
    const row rows[] = {
        {"nothing at all", {0, 0, 0, 0}, 0, 0},
        {"mask only, selector missing", {0x02, 0, 0, 0}, 6, 0x01},
        {"empty mask", {0x00, 0, 0, 0}, 6, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        state_buffer base(moved_state());
        base.b.valid_mask = 0;
        state_buffer out(default_state());
        multi_packet in{};
        multi_packet_init_reader(&in, r.bytes, sizeof r.bytes, 1);
        in.stream.length = r.length_bits;
        dc_read_fields(&reg, nullptr, &out.b, &in, &base.b);
        EXPECT_EQ(out.b.valid_mask, r.valid_mask);
        // A missing code decodes as code 0 against the base: for the delta
        // position that is the range's minimum added to the base.
        if (r.valid_mask == 0) {
            EXPECT_EQ(std::memcmp(&out.s, &base.s, sizeof(out.s)), 0);
        } else {
            EXPECT_EQ(out.s.position.x, base.s.position.x - 5.0f);
        }
    }
}

}  // namespace
