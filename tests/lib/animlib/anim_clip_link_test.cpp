// The clip link refuses malformed clip data whole: nothing is read outside
// the data, the record keeps no link and the clip stays not loaded.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "anim_test_clips.h"
#include "lib/animlib/anim_clip.h"
#include "lib/animlib/anim_clip_decode.h"
#include "lib/animlib/anim_clip_format.h"
#include "lib/jolib/util/memory/bytes.h"
#include "support/param_names.h"

namespace {

enum base_clip { k_absolute, k_delta, k_wide, k_counts16 };

// Two tracks with a map, bone weights (curved on the root when the counts
// allow), and a curve.
std::vector<uint8_t> base_data(base_clip base)
{
    animc_clip clip;
    clip.name = "base";
    clip.rig_bones = chain_bones(3);
    clip.frames = 40;
    clip.coding = {0, base == k_delta ? 1 : 0, base == k_wide ? 1 : 0, base == k_counts16 ? 1 : 0};
    animc_track root{"b0", {}, {}, {}};
    animc_track arm{"b2", {}, {}, {}};
    for (int32_t f = 0; f <= 40; f += 10) {
        root.rotations.push_back({f, axis_rotation(0.0f, 1.0f, 0.0f, static_cast<float>(f))});
        root.translations.push_back({f, {0.0f, 0.0f, 0.05f * static_cast<float>(f)}});
        arm.rotations.push_back({f, axis_rotation(1.0f, 0.0f, 0.0f, static_cast<float>(-f))});
    }
    arm.translations = {{0, {0.1f, 0.0f, 0.0f}}, {20, {0.2f, 0.0f, 0.0f}}};
    root.weights = base == k_counts16 ? std::vector<animc_value_key>{{0, 0.5f}}
                                      : std::vector<animc_value_key>{{0, 0.0f}, {10, 1.0f}, {40, 0.5f}};
    arm.weights = {{0, 0.75f}};
    clip.tracks = {root, arm};
    clip.curves = {{1, {{0, 0.0f}, {20, 1.0f}, {40, 0.0f}}}};
    return clip_data(clip);
}

// Where the sections of the good clip lie.
struct layout {
    anim_clip record;
    anim_clip_decode track0;
};

using corruption = std::function<void(std::vector<uint8_t>&, const layout&)>;

struct corruption_row {
    const char* name;
    base_clip base;
    corruption corrupt;
};

void put_offset(std::vector<uint8_t>& d, uint32_t field, uint64_t value)
{
    put_le32(&d[field], static_cast<uint32_t>(value));
}

const corruption_row k_rows[] = {
    {"shorter than the header", k_absolute, [](auto& d, auto&) { d.resize(79); }},
    {"map offset outside", k_absolute, [](auto& d, auto&) { put_offset(d, CLIP_AT_MAP_OFFSET, d.size() + 1); }},
    {"root offset outside", k_absolute, [](auto& d, auto&) { put_offset(d, CLIP_AT_ROOT_OFFSET, d.size() + 1); }},
    {"track offset outside", k_absolute, [](auto& d, auto&) { put_offset(d, CLIP_AT_TRACK_OFFSET, d.size() + 1); }},
    {"curve table outside", k_absolute, [](auto& d, auto&) { put_offset(d, CLIP_AT_CURVE_TABLE, d.size() + 1); }},
    {"curve count past the data", k_absolute, [](auto& d, auto&) { put_le32(&d[CLIP_AT_CURVE_COUNT], 0x20000000); }},
    {"map size above 128", k_absolute, [](auto& d, auto&) { d[CLIP_AT_MAP_SIZE] = 129; }},
    {"map entry outside the map", k_absolute,
     [](auto& d, const layout& l) { d[l.record.map_offset + 1] = d[CLIP_AT_MAP_SIZE]; }},
    {"129 tracks without a map", k_absolute,
     [](auto& d, auto&) {
         put_offset(d, CLIP_AT_MAP_OFFSET, CLIP_OFFSET_NONE);
         d[CLIP_AT_TRACK_COUNT] = 129;
     }},
    {"tracks without a track section", k_absolute,
     [](auto& d, auto&) { put_offset(d, CLIP_AT_TRACK_OFFSET, CLIP_OFFSET_NONE); }},
    {"weight count past the data", k_absolute, [](auto& d, const layout& l) { d[l.track0.weight_counts] = 250; }},
    {"rotation keys past the data", k_absolute,
     [](auto& d, const layout& l) { d[l.track0.rotation_headers - 2] = 255; }},
    {"translation blocks past the data", k_absolute,
     [](auto& d, const layout& l) { d[l.track0.rotation_headers - 1] = 255; }},
    {"wide block without keys", k_wide, [](auto& d, const layout& l) { put_le32(&d[l.track0.translation_blocks], 0); }},
    {"wide block count negative", k_wide,
     [](auto& d, const layout& l) { put_le32(&d[l.track0.translation_blocks], 0x80000000u); }},
    {"rotation frames repeat", k_absolute,
     [](auto& d, const layout& l) { d[l.track0.rotation_frames + 1] = d[l.track0.rotation_frames]; }},
    {"translation frames fall", k_absolute, [](auto& d, const layout& l) { d[l.track0.translation_frames + 2] = 1; }},
    {"weight frames repeat", k_absolute,
     [](auto& d, const layout& l) { d[l.track0.weight_frames + 1] = d[l.track0.weight_frames]; }},
    {"zero delta after the first key", k_delta, [](auto& d, const layout& l) { d[l.track0.rotation_frames + 2] = 0; }},
    {"curve record outside", k_absolute,
     [](auto& d, const layout& l) { put_le64(&d[l.record.curve_table_offset], d.size() - 3); }},
    {"curve keys past the data", k_absolute,
     [](auto& d, const layout& l) { put_le16(&d[get_le64(&d[l.record.curve_table_offset]) + 4], 1000); }},
    {"curve frames repeat", k_absolute,
     [](auto& d, auto&) {
         d[d.size() - 1] = d[d.size() - 2];  // the last record's last two frames
     }},
    {"16-bit counts with curved weights", k_counts16,
     [](auto& d, const layout& l) { put_le16(&d[l.track0.weight_counts], 2); }},
};

layout layout_of(const std::vector<uint8_t>& data)
{
    layout l{};
    const int32_t clip = link_clip("good.animx", data);
    l.record = *anim_clip_from_index(clip);
    EXPECT_TRUE(anim_clip_decode_header(clip, &l.track0));
    EXPECT_TRUE(anim_clip_next_track(&l.track0));
    anim_clip_drop_data(clip);
    return l;
}

void expect_refused(const std::vector<uint8_t>& d, const std::string& what)
{
    const int32_t clip = anim_clip_register("bad.animx", 0, false);
    const anim_clip before = *anim_clip_from_index(clip);
    EXPECT_EQ(anim_clip_link_data(clip, d.data(), d.size(), false), -1) << what;
    const anim_clip* const after = anim_clip_from_index(clip);
    EXPECT_FALSE(anim_clip_is_loaded(clip)) << what;
    EXPECT_EQ(after->data_size, before.data_size) << what;
    EXPECT_EQ(after->flags, before.flags) << what;
    EXPECT_EQ(after->checksum, before.checksum) << what;
    EXPECT_EQ(anim_clip_duration_ticks(clip), 0) << what;
    anim_clip_drop_data(clip);
}

class clip_link_refusal : public ::testing::TestWithParam<corruption_row> {
protected:
    void SetUp() override { anim_clip_table_clear(); }
};

}  // namespace

TEST_P(clip_link_refusal, the_link_refuses_the_clip_whole)
{
    const corruption_row& row = GetParam();
    const std::vector<uint8_t> good = base_data(row.base);
    const layout l = layout_of(good);
    std::vector<uint8_t> bad = good;
    row.corrupt(bad, l);
    // A copy of exactly the data's size, so that ASan sees any read past it.
    expect_refused(std::vector<uint8_t>(bad.begin(), bad.end()), row.name);
}

INSTANTIATE_TEST_SUITE_P(faults, clip_link_refusal, ::testing::ValuesIn(k_rows), row_name<&corruption_row::name>());

TEST(clip_link_truncation, every_truncation_of_every_section_is_refused)
{
    anim_clip_table_clear();
    for (const base_clip base : {k_absolute, k_delta, k_wide, k_counts16}) {
        const std::vector<uint8_t> good = base_data(base);
        for (size_t size = 0; size < good.size(); ++size) {
            expect_refused(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)),
                           "base " + std::to_string(base) + " cut at " + std::to_string(size));
        }
        const int32_t clip = link_clip("whole.animx", good);
        EXPECT_TRUE(anim_clip_is_playable(clip));
        anim_clip_drop_data(clip);
    }
}
