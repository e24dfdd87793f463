#include "game/multi/multi_core/delta_compression/dc_compressors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "game/multi/multi_core/bitstream.h"
#include "lib/jolib/util/math/quaternion.h"

namespace {

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();

struct quantiser_row {
    const char* name;
    float value, minimum, maximum, exponent;
    int32_t bits;
    uint32_t code;
    float decoded;
    float tolerance;  // 0: exact
};

// The quantiser's reference points, written from the coding's definition.
const quantiser_row k_quantiser_rows[] = {
    {"bent_one", 1.0f, -5.0f, 5.0f, 1.2f, 8, 161, 0.98296f, 1e-5f},
    {"bent_minus_one", -1.0f, -5.0f, 5.0f, 1.2f, 8, 95, -0.98296f, 1e-5f},
    {"bent_centre", 0.0f, -5.0f, 5.0f, 1.2f, 8, 128, 0.0f, 0.0f},
    {"bent_maximum", 5.0f, -5.0f, 5.0f, 1.2f, 8, 255, 4.95316f, 1e-5f},
    {"bent_clamped_high", 7.0f, -5.0f, 5.0f, 1.2f, 8, 255, 4.95316f, 1e-5f},
    {"bent_minimum", -5.0f, -5.0f, 5.0f, 1.2f, 8, 0, -5.0f, 0.0f},
    {"nan_is_minimum", k_nan, -5.0f, 5.0f, 1.2f, 8, 0, -5.0f, 0.0f},
    {"linear_half", 0.5f, -1.0f, 1.0f, 1.0f, 15, 24576, 0.5f, 0.0f},
    {"linear_top", 1.0f, -1.0f, 1.0f, 1.0f, 15, 32767, 0.99993896484375f, 0.0f},
    {"angle_zero", 0.0f, -k_pi, k_pi, 2.0f, 7, 64, 0.0f, 0.0f},
    {"angle_tenth", 0.1f, -k_pi, k_pi, 2.0f, 7, 75, 0.092806f, 1e-5f},
    {"angle_pi", k_pi, -k_pi, k_pi, 2.0f, 7, 127, 3.04417f, 1e-4f},
    {"wide_top", 128.0f, -128.0f, 128.0f, 1.0f, 16, 65535, 127.99609375f, 0.0f},
};

TEST(dc_quantiser, codes_and_decodes_the_reference_points)
{
    for (const quantiser_row& row : k_quantiser_rows) {
        SCOPED_TRACE(row.name);
        const uint32_t code = dc_quantize_float(row.value, row.minimum, row.maximum, 0.0f, row.exponent, row.bits);
        EXPECT_EQ(code, row.code);
        const float decoded = dc_dequantize_float(code, row.minimum, row.maximum, 0.0f, row.exponent, row.bits);
        if (row.tolerance == 0.0f) {
            EXPECT_EQ(decoded, row.decoded);
        } else {
            EXPECT_NEAR(decoded, row.decoded, row.tolerance);
        }
    }
}

// Writes one field into a fresh stream and reads it back from the bytes.
struct round_trip {
    uint8_t buffer[64] = {};
    bitstream out{};
    uint32_t bits = 0;

    void write(const dc_compressor& c, const void* value, const void* baseline, void* reconstructed)
    {
        bitstream_init(&out, buffer, sizeof(buffer), 0);
        c.write(&out, value, baseline, reconstructed);
        bits = bitstream_bits_written(&out);
    }
    void read(const dc_compressor& c, void* result, const void* baseline)
    {
        bitstream in{};
        bitstream_init(&in, buffer, sizeof(buffer), out.write_byte_count);
        c.read(&in, result, baseline);
    }
};

TEST(dc_float_compressor, differs_follows_threshold_and_range_gate)
{
    const dc_float_compressor delta_gated(dc_float_params_make(8, 0.5f, -2.0f, 2.0f, 1.0f, 0.0f, true, true));
    const dc_float_compressor absolute(dc_float_params_make(8, 0.5f, -10.0f, 10.0f, 1.0f, 0.0f, false, false));
    struct row {
        const char* name;
        const dc_float_compressor& c;
        float value;
        const float* baseline;
        bool differs;
    };
    const float ten = 10.0f;
    const float base = 1.0f;
    const row rows[] = {
        {"difference beyond the range", delta_gated, 13.0f, &ten, false},
        {"difference inside the range", delta_gated, 11.5f, &ten, true},
        {"difference equal to the threshold", delta_gated, 10.5f, &ten, false},
        {"absolute without baseline, unchanged", absolute, 0.0f, nullptr, true},
        {"absolute with baseline, small change", absolute, 1.25f, &base, false},
        {"absolute with baseline, big change", absolute, 2.0f, &base, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.c.differs(&r.value, r.baseline), r.differs);
    }
    EXPECT_FALSE(absolute.differs(nullptr, &base));
}

TEST(dc_float_compressor, reconstructed_equals_what_the_reader_decodes)
{
    const dc_float_compressor c(dc_float_params_make(10, 0.0f, -4.0f, 4.0f, 1.3f, 0.0f, true, false));
    const float baseline = 20.0f;
    const float value = 21.337f;
    float reconstructed = 0.0f;
    round_trip rt;
    rt.write(c, &value, &baseline, &reconstructed);
    EXPECT_EQ(rt.bits, 10u);
    float read = -1.0f;
    rt.read(c, &read, &baseline);
    EXPECT_EQ(std::memcmp(&read, &reconstructed, 4), 0);
    EXPECT_NEAR(read, value, 0.02f);
}

TEST(dc_circular_float_compressor, goes_the_short_way_and_wraps)
{
    const dc_circular_float_compressor c(
        dc_circular_float_params_make(12, 0.001f, -1.0f, 1.0f, -k_pi, k_pi, 1.0f, 0.0f, true));
    EXPECT_NEAR(c.shortest(-3.0f, 3.0f), 0.2832f, 1e-4f);
    EXPECT_EQ(c.wrap(-k_pi), k_pi);
    EXPECT_EQ(c.wrap(k_pi), -k_pi);

    const float baseline = 3.0f;
    const float value = -3.0f;
    EXPECT_TRUE(c.differs(&value, &baseline));
    float reconstructed = 0.0f;
    round_trip rt;
    rt.write(c, &value, &baseline, &reconstructed);
    float read = 0.0f;
    rt.read(c, &read, &baseline);
    EXPECT_EQ(read, reconstructed);
    EXPECT_NEAR(read, -3.0f, 1e-3f);  // back inside the circle
    // Beyond the delta range the long way round is never taken.
    const float far_value = 0.0f;
    EXPECT_FALSE(c.differs(&far_value, &baseline));
}

TEST(dc_orientation_compressors, differs_without_baseline_and_tilt)
{
    const dc_float_params unit = dc_float_params_make(12, 0.0f, -1.0f, 1.0f, 1.0f, 0.0f, false, false);
    const dc_orientation_quaternion_compressor no_maximum(unit, unit, unit, 0, 0.01f, -1.0f);
    const dc_orientation_quaternion_compressor relative(unit, unit, unit, 1, 0.01f, -1.0f);
    const quaternion q{0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_TRUE(no_maximum.differs(&q, nullptr));
    EXPECT_FALSE(relative.differs(&q, nullptr));

    const dc_orient_heading_compressor upright(dc_float_params_make(8, 0.01f, -k_pi, k_pi, 1.0f, 0.0f, false, false),
                                               true);
    quaternion rolled;
    quaternion_from_axis_angle(&rolled, vector3{0.0f, 0.0f, 1.0f}, k_half_pi);
    quaternion turned_and_rolled;
    quaternion turn;
    quaternion_from_axis_angle(&turn, vector3{0.0f, 1.0f, 0.0f}, 2.0f);
    quaternion_multiply(&turned_and_rolled, rolled, turn);
    EXPECT_FALSE(upright.differs(&rolled, &q));
    EXPECT_FALSE(upright.differs(&turned_and_rolled, &q));
    EXPECT_TRUE(upright.differs(&turn, &q));
}

TEST(dc_orientation_compressors, relative_quaternion_round_trip_matches_reconstruction)
{
    const dc_float_params unit = dc_float_params_make(14, 0.0f, -1.0f, 1.0f, 1.0f, 0.0f, false, false);
    const dc_orientation_quaternion_compressor c(unit, unit, unit, 1, 0.001f, -1.0f);
    quaternion baseline;
    quaternion_from_axis_angle(&baseline, vector3{0.0f, 1.0f, 0.0f}, 1.0f);
    quaternion value;
    quaternion_from_axis_angle(&value, vector3{0.6f, 0.8f, 0.0f}, 1.3f);
    quaternion reconstructed{};
    round_trip rt;
    rt.write(c, &value, &baseline, &reconstructed);
    EXPECT_EQ(rt.bits, c.bit_count(&value, &baseline));
    quaternion read{};
    rt.read(c, &read, &baseline);
    EXPECT_EQ(std::memcmp(&read, &reconstructed, sizeof(read)), 0);
    EXPECT_TRUE(quaternion_within_angle(read, value, 0.002f));
}

TEST(dc_orientation_compressors, heading_keeps_only_the_heading)
{
    const dc_orient_heading_compressor c(dc_float_params_make(16, 0.001f, -k_pi, k_pi, 1.0f, 0.0f, false, false),
                                         false);
    quaternion value;
    quaternion_from_axis_angle(&value, vector3{0.0f, 1.0f, 0.0f}, 0.75f);
    quaternion reconstructed{};
    round_trip rt;
    rt.write(c, &value, nullptr, &reconstructed);
    EXPECT_EQ(rt.bits, 16u);
    quaternion read{};
    rt.read(c, &read, nullptr);
    EXPECT_EQ(std::memcmp(&read, &reconstructed, sizeof(read)), 0);
    EXPECT_TRUE(quaternion_within_angle(read, value, 0.001f));
}

TEST(dc_fl_vector_uncompressed, non_finite_or_missing_components_keep_the_base)
{
    const dc_fl_vector_uncompressed c(0.0f);
    const vector3 sent{1.0f, k_nan, std::numeric_limits<float>::infinity()};
    vector3 reconstructed{};
    round_trip rt;
    rt.write(c, &sent, nullptr, &reconstructed);
    EXPECT_EQ(rt.bits, 96u);
    const vector3 base{7.0f, 8.0f, 9.0f};
    vector3 read{};
    rt.read(c, &read, &base);
    EXPECT_EQ(read.x, 1.0f);
    EXPECT_EQ(read.y, 8.0f);
    EXPECT_EQ(read.z, 9.0f);

    // A stream that holds only the first float.
    bitstream short_stream{};
    bitstream_init(&short_stream, rt.buffer, sizeof(rt.buffer), 4);
    c.read(&short_stream, &read, &base);
    EXPECT_EQ(read.x, 1.0f);
    EXPECT_EQ(read.y, 8.0f);
    EXPECT_EQ(read.z, 9.0f);
}

TEST(dc_fl_vector_compressor, an_unmoved_component_leaves_the_vector_to_the_next_compressor)
{
    const dc_float_params p = dc_float_params_make(10, 0.0f, -1.0f, 1.0f, 1.0f, 0.0f, true, true);
    const dc_fl_vector_compressor c(p, p, p, 0.0f);
    const vector3 base{1.0f, 2.0f, 3.0f};
    const vector3 all_moved{1.1f, 2.1f, 2.9f};
    const vector3 y_still{1.1f, 2.0f, 2.9f};
    EXPECT_TRUE(c.differs(&all_moved, &base));
    EXPECT_FALSE(c.differs(&y_still, &base));
    EXPECT_EQ(c.bit_count(&all_moved, &base), 30u);
}

TEST(dc_byte_delta, form_sizes_and_round_trips)
{
    struct row {
        const char* name;
        std::vector<uint8_t> value;
        uint32_t bits;
    };
    const std::vector<uint8_t> base = {1, 2, 3, 4};
    const row rows[] = {
        {"one changed byte, per byte", {1, 9, 3, 4}, 13},
        {"three changed bytes, per byte", {9, 9, 9, 4}, 29},
        {"four changed bytes, whole", {9, 9, 9, 9}, 33},
        {"nothing changed", {1, 2, 3, 4}, 5},
    };
    const dc_byte_data_compressor c(4);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(c.bit_count(r.value.data(), base.data()), r.bits);
        uint8_t reconstructed[4] = {};
        round_trip rt;
        rt.write(c, r.value.data(), base.data(), reconstructed);
        EXPECT_EQ(rt.bits, r.bits);
        uint8_t read[4] = {};
        rt.read(c, read, base.data());
        EXPECT_EQ(std::vector<uint8_t>(read, read + 4), r.value);
    }
}

TEST(dc_byte_delta, reads_that_run_out)
{
    const uint8_t base[4] = {1, 2, 3, 4};
    // At the very end: no flag, whole form, no bytes, out untouched.
    uint8_t empty_buffer[1] = {};
    bitstream at_end{};
    bitstream_init(&at_end, empty_buffer, sizeof(empty_buffer), 0);
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    bitstream_read_byte_delta(&at_end, out, base, 4);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(out[3], 0xEE);

    // Per byte, cut after the first changed byte: the rest are the base's.
    uint8_t buffer[8] = {};
    bitstream w{};
    bitstream_init(&w, buffer, sizeof(buffer), 0);
    const uint8_t value[4] = {9, 2, 3, 8};
    bitstream_write_byte_delta(&w, value, base, 4);
    bitstream r{};
    bitstream_init(&r, buffer, sizeof(buffer), 2);  // bit byte and the 9
    r.length = 10;                                  // flag, bit, byte: 10 bits
    bitstream_read_byte_delta(&r, out, base, 4);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[3], 4);
}

TEST(dc_float_compressor, a_read_at_the_end_decodes_code_zero)
{
    const dc_float_compressor c(dc_float_params_make(8, 0.0f, -5.0f, 5.0f, 1.0f, 0.0f, false, false));
    uint8_t buffer[1] = {};
    bitstream in{};
    bitstream_init(&in, buffer, sizeof(buffer), 0);
    float out = 1.0f;
    c.read(&in, &out, nullptr);
    EXPECT_EQ(out, -5.0f);
}

}  // namespace
