// The clip codec: clips written by the clip compiler in every coding decode
// back to their source keys within the quantisation of each block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "anim_test_clips.h"
#include "lib/animlib/anim_clip_decode.h"
#include "lib/animlib/anim_clip_format.h"
#include "lib/jolib/util/memory/bytes.h"
#include "support/param_names.h"

namespace {

constexpr int32_t k_frames = 60;

// Track 0: a smooth turn and a translation crossing many blocks. Track 1: a
// sign flip, a still stretch and a 180 degree swing in 60 degree steps.
animc_clip codec_clip(const animc_coding& coding, bool weights)
{
    animc_clip clip;
    clip.name = "codec";
    clip.rig_bones = chain_bones(3);
    clip.frames = k_frames;
    clip.coding = coding;
    animc_track a{"b0", {}, {}, {}};
    for (int32_t f = 0; f <= k_frames; f += 2) {
        const float t = static_cast<float>(f) / k_frames;
        quaternion q = axis_rotation(0.6f, 0.8f, 0.0f, 170.0f * t);
        a.rotations.push_back({f, q});
        a.translations.push_back({f, {3.0f * t, 0.5f * std::sin(6.0f * t), -1.0f + t * t}});
    }
    animc_track b{"b1", {}, {}, {}};
    const quaternion tilt = axis_rotation(1.0f, 0.0f, 0.0f, 30.0f);
    b.rotations = {{0, tilt},
                   {4, {-tilt.x, -tilt.y, -tilt.z, -tilt.w}},
                   {8, tilt},
                   {12, tilt},
                   {16, tilt},
                   {20, axis_rotation(0.0f, 1.0f, 0.0f, 0.0f)},
                   {30, axis_rotation(0.0f, 1.0f, 0.0f, 60.0f)},
                   {40, axis_rotation(0.0f, 1.0f, 0.0f, 120.0f)},
                   {50, axis_rotation(0.0f, 1.0f, 0.0f, 180.0f)},
                   {60, axis_rotation(0.0f, 1.0f, 0.0f, 180.0f)}};
    b.translations = {{0, {0.0f, 0.0f, 0.0f}}, {60, {0.0f, 0.0f, 0.0f}}};
    if (weights) {
        a.weights = {{0, 1.02f}, {30, 1.01f}, {60, 0.5f}};
        b.weights = {{0, 0.25f}};
    }
    clip.tracks = {a, b};
    return clip;
}

// The source at a tick: the keys interpolated by the sampler's rule, in
// double precision.
quaternion source_rotation(const std::vector<animc_rotation_key>& keys, int32_t tick)
{
    size_t i = 0;
    while (i + 1 < keys.size() && keys[i + 1].frame * 160 <= tick) {
        ++i;
    }
    const quaternion a = keys[i].q;
    if (i + 1 >= keys.size() || tick <= keys[i].frame * 160) {
        return a;
    }
    quaternion b = keys[i + 1].q;
    double d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    const double u = (tick / 160.0 - keys[i].frame) / (keys[i + 1].frame - keys[i].frame);
    double w0 = 1 - u;
    double w1 = u;
    // Close keys blend linearly, without renormalising, as the sampler does.
    if (1 - d > 0.05) {
        const double angle = std::acos(std::min(1.0, d));
        w0 = std::sin((1 - u) * angle) / std::sin(angle);
        w1 = std::sin(u * angle) / std::sin(angle);
    }
    return {static_cast<float>(a.x * w0 + b.x * w1), static_cast<float>(a.y * w0 + b.y * w1),
            static_cast<float>(a.z * w0 + b.z * w1), static_cast<float>(a.w * w0 + b.w * w1)};
}

vector3 source_translation(const std::vector<animc_translation_key>& keys, int32_t tick)
{
    size_t i = 0;
    while (i + 1 < keys.size() && keys[i + 1].frame * 160 <= tick) {
        ++i;
    }
    if (i + 1 >= keys.size() || tick <= keys[i].frame * 160) {
        return keys[i].t;
    }
    const float u = (tick / 160.0f - keys[i].frame) / static_cast<float>(keys[i + 1].frame - keys[i].frame);
    const vector3 a = keys[i].t;
    const vector3 b = keys[i + 1].t;
    return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u};
}

// The quantisation bound of each rotation key: half a residual step at its
// block's largest scale, and half a unit for the stored value.
std::vector<float> rotation_bounds(const anim_clip_decode& s, bool packed)
{
    std::vector<float> bounds;
    const uint8_t* header = s.data + s.rotation_headers;
    while (bounds.size() < s.rotation_count) {
        int32_t scale = 0;
        for (int c = 0; c < 3; ++c) {
            scale = std::max(scale, CLIP_SCALES[header[c] >> 6]);
        }
        const float bound = (static_cast<float>(scale * (packed ? 4 : 1)) * 0.5f + 0.5f) * CLIP_ROTATION_UNIT;
        bounds.insert(bounds.end(), (header[3] & 0x3Fu) + 1, bound);
        header += CLIP_ROTATION_HEADER_SIZE;
    }
    return bounds;
}

struct coding_row {
    const char* name;
    animc_coding coding;
    bool weights;
};

class clip_codec : public ::testing::TestWithParam<coding_row> {
protected:
    void SetUp() override { anim_clip_table_clear(); }
};

TEST_P(clip_codec, every_tick_decodes_to_the_source_within_the_block_scale)
{
    const coding_row& row = GetParam();
    const animc_clip clip = codec_clip(row.coding, row.weights);
    const std::vector<uint8_t> data = clip_data(clip);
    const int32_t index = link_clip("codec.animx", data);
    ASSERT_TRUE(anim_clip_is_playable(index));
    const uint8_t flags = data[CLIP_AT_FLAGS];
    EXPECT_EQ((flags & CLIP_FLAG_PACKED) != 0, row.coding.packed == 1);
    EXPECT_EQ((flags & CLIP_FLAG_DELTA) != 0, row.coding.delta == 1);
    EXPECT_EQ((flags & CLIP_FLAG_WIDE) != 0, row.coding.wide == 1);
    EXPECT_EQ((flags & CLIP_FLAG_COUNTS16) != 0, row.coding.counts16 == 1);
    EXPECT_EQ((flags & CLIP_FLAG_WEIGHTS) != 0, row.weights);

    anim_clip_decode s{};
    ASSERT_TRUE(anim_clip_decode_header(index, &s));
    float worst_rotation = 0.0f;
    float worst_translation = 0.0f;
    size_t keys = 0;
    for (const animc_track& track : clip.tracks) {
        ASSERT_TRUE(anim_clip_next_track(&s));
        const std::vector<float> bounds = rotation_bounds(s, row.coding.packed == 1);
        keys += track.rotations.size() + track.translations.size();
        for (int32_t tick = 0; tick <= k_frames * 160; ++tick) {
            // The bound of the keys around the tick; slerp of two keys off by
            // at most that stays within it (a little more through the rebuilt
            // fourth component).
            size_t k = 0;
            while (k + 1 < track.rotations.size() && track.rotations[k + 1].frame * 160 <= tick) {
                ++k;
            }
            const float bound = 2.0f * std::max(bounds[k], bounds[std::min(k + 1, bounds.size() - 1)]);
            const quaternion got = anim_clip_sample_rotation(&s, tick);
            const quaternion want = source_rotation(track.rotations, tick);
            const float sign = got.x * want.x + got.y * want.y + got.z * want.z + got.w * want.w < 0 ? -1.0f : 1.0f;
            const float err = std::max({std::fabs(got.x - sign * want.x), std::fabs(got.y - sign * want.y),
                                        std::fabs(got.z - sign * want.z), std::fabs(got.w - sign * want.w)});
            worst_rotation = std::max(worst_rotation, err);
            ASSERT_LE(err, bound) << track.bone << " tick " << tick;
            const vector3 p = anim_clip_sample_translation(&s, tick);
            const vector3 q = source_translation(track.translations, tick);
            const float terr = std::max({std::fabs(p.x - q.x), std::fabs(p.y - q.y), std::fabs(p.z - q.z)});
            worst_translation = std::max(worst_translation, terr);
            ASSERT_LE(terr, 0.5f * CLIP_RESIDUAL_UNIT + 1e-5f) << track.bone << " tick " << tick;
        }
    }
    EXPECT_FALSE(anim_clip_next_track(&s));
    if (row.weights) {
        // Above 1.01 reads 1; 1.01 itself stays; a single key is constant.
        EXPECT_FLOAT_EQ(anim_clip_bone_weight(index, 0, 0, &s), 1.0f);
        EXPECT_FLOAT_EQ(anim_clip_bone_weight(index, 0, 30 * 160, &s), 1.01f);
        EXPECT_NEAR(anim_clip_bone_weight(index, 0, 45 * 160, &s), 0.755f, 1e-5f);
        EXPECT_FLOAT_EQ(anim_clip_bone_weight(index, 1, 17, &s), 0.25f);
        EXPECT_FLOAT_EQ(anim_clip_root_weight(index, 30 * 160), 1.01f);
    } else {
        EXPECT_FLOAT_EQ(anim_clip_bone_weight(index, 1, 17, &s), 1.0f);
    }
    // The map drives b0 and b1; b2 has no track.
    EXPECT_FLOAT_EQ(anim_clip_bone_weight(index, 2, 0, &s), 0.0f);
    std::printf("[ coding   ] %-28s %5.2f bytes per key, largest error %.6f (rotation) %.6f (translation)\n", row.name,
                static_cast<double>(data.size()) / static_cast<double>(keys), static_cast<double>(worst_rotation),
                static_cast<double>(worst_translation));
}

std::vector<coding_row> coding_rows()
{
    std::vector<coding_row> rows;
    static std::vector<std::string> names;
    names.reserve(64);
    for (int packed = 0; packed < 2; ++packed) {
        for (int delta = 0; delta < 2; ++delta) {
            for (int wide = 0; wide < 2; ++wide) {
                for (int weights = 0; weights < 2; ++weights) {
                    names.push_back(std::string(packed ? "packed" : "unpacked") + (delta ? "_delta" : "_absolute") +
                                    (wide ? "_wide" : "_narrow") + (weights ? "_weights" : ""));
                    rows.push_back({names.back().c_str(), {packed, delta, wide, 0}, weights == 1});
                }
            }
        }
    }
    rows.push_back({"unpacked_delta_narrow_counts16", {0, 1, 0, 1}, false});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(codings, clip_codec, ::testing::ValuesIn(coding_rows()), row_name<&coding_row::name>());

// A hand-made clip (golden bytes): one track whose three rotation keys at
// frames 0, 10 and 20 lie in two blocks with all residuals 0, and two curves
// of one key each (bytes 255 and 0).
std::vector<uint8_t> ramp_clip()
{
    std::vector<uint8_t> d(144, 0);
    d[CLIP_AT_VERSION] = CLIP_VERSION;
    d[CLIP_AT_FLAGS] = CLIP_FLAG_CURVES;
    put_le16(&d[CLIP_AT_FRAME_COUNT], 20);
    d[CLIP_AT_TRACK_COUNT] = 1;
    d[CLIP_AT_MAP_SIZE] = 1;
    put_le32(&d[CLIP_AT_MAP_OFFSET], CLIP_OFFSET_NONE);
    put_le32(&d[CLIP_AT_ROOT_OFFSET], CLIP_OFFSET_NONE);
    put_le32(&d[CLIP_AT_TRACK_OFFSET], 80);
    const uint8_t stream[] = {
        3,  0,                            // R, T
        10, 0,  0,  0xC1,                 // block 1: x base 10, w not stored, 2 keys
        20, 0,  0,  0xC0,                 // block 2: x base 20, 1 key
        0,  0,  0,  0,    0, 0, 0, 0, 0,  // residuals
        0,  10, 20,                       // frames
    };
    std::copy(std::begin(stream), std::end(stream), d.begin() + 80);
    put_le32(&d[CLIP_AT_CURVE_COUNT], 2);
    put_le32(&d[CLIP_AT_CURVE_TABLE], 112);
    put_le64(&d[112], 128);
    put_le64(&d[120], 136);
    put_le32(&d[128], 1);  // id 1, one key of 255 at frame 0
    put_le16(&d[132], 1);
    d[134] = 255;
    put_le32(&d[136], 2);  // id 2, one key of 0
    put_le16(&d[140], 1);
    return d;
}

}  // namespace

TEST(clip_codec_golden, zero_residuals_ramp_the_bases_and_single_curve_keys_read_their_byte)
{
    anim_clip_table_clear();
    const std::vector<uint8_t> d = ramp_clip();
    const int32_t index = link_clip("ramp.animx", d);
    anim_clip_decode s{};
    ASSERT_TRUE(anim_clip_decode_header(index, &s));
    ASSERT_TRUE(anim_clip_next_track(&s));
    // Key 1 lies halfway from block 1's first key to block 2's: the base
    // has moved half of (20 - 10) x 256.
    const float unit = CLIP_ROTATION_UNIT;
    const struct {
        int32_t tick;
        float x;
    } rows[] = {{0, 2560 * unit}, {1600, 3840 * unit}, {3200, 5120 * unit}, {-160, 2560 * unit}, {99999, 5120 * unit}};
    for (const auto& r : rows) {
        const quaternion q = anim_clip_sample_rotation(&s, r.tick);
        EXPECT_NEAR(q.x, r.x, 2e-4f) << r.tick;
        EXPECT_NEAR(q.w, std::sqrt(1.0f - q.x * q.x), 1e-6f) << r.tick;
        EXPECT_EQ(q.y, 0.0f);
    }
    EXPECT_FLOAT_EQ(anim_clip_curve_value(index, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(anim_clip_curve_value(index, 1, 0), 0.0f);
    EXPECT_FLOAT_EQ(anim_clip_curve_value(index, 2, 0), 0.0f);  // no such curve
    EXPECT_FLOAT_EQ(anim_clip_curve_value(index, -1, 0), 0.0f);
}
