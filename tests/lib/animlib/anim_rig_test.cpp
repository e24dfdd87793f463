// The rig registry and the rig queries, on blocks written by the rig compiler.
#include "lib/animlib/anim_rig.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "lib/animlib/anim_rig_format.h"
#include "lib/animlib/anim_test_rigs.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

using rig_registry_test = anim_rigs_test;

int32_t rigs_in_use()
{
    int32_t n = 0;
    for (int32_t i = 0; i < ANIM_RIG_MAX; ++i) {
        n += (anim_rig_registry_at(i)->flags & ANIM_RIG_IN_USE) != 0 ? 1 : 0;
    }
    return n;
}

// One bone, one tag, written out by hand from the layout: the writer and the
// reader share anim_rig_format.h, so this keeps both to the layout itself.
TEST(rig_format, one_bone_one_tag_block_is_laid_out_as_documented)
{
    rigc_rig rig;
    rig.name = "one";
    rig.flags = 0x40;
    rig.header[0] = 7;
    rig.header[1] = -2;
    rig.header[2] = 9;
    rig.bones.push_back({"a", -1, {1.0f, 2.0f, 3.0f}, 11, 12});
    rig.tags.push_back({"t", 0, matrix33_identity, {4.0f, 5.0f, 6.0f}, 5});
    const std::vector<uint8_t> block = rig_block(rig);
    // 80 header + 4 per-bone + 4 padding = base 88; bone 88..128; tag
    // 128..192; strings "a\0t\0" at 192.
    ASSERT_EQ(block.size(), 196u);
    EXPECT_EQ(std::memcmp(block.data(), "one\0\0\0\0\0", 8), 0);
    EXPECT_EQ(block[31], 0);
    const struct {
        uint32_t at;
        uint32_t value;
    } words[] = {
        {32, 0x40},        {36, 1},           {40, 7},           {44, 0xFFFFFFFEu}, {48, 1},
        {52, 9},           {56, 0},           {60, 0},           {64, 0},           {68, 0},
        {72, 0},           {76, 0},           {80, 11},          {84, 0},           {88, 0},
        {92, 0},           {96, 0x3F800000},  {100, 0x40000000}, {104, 0x40400000}, {108, 0xBF800000},
        {112, 0xC0000000}, {116, 0xC0400000}, {120, 0xFFFFFFFF}, {124, 12},         {128, 2},
        {132, 0},          {136, 0x3F800000}, {152, 0x3F800000}, {168, 0x3F800000}, {172, 0x40800000},
        {176, 0x40A00000}, {180, 0x40C00000}, {184, 0},          {188, 5},
    };
    for (const auto& w : words) {
        EXPECT_EQ(get_le32(block.data() + w.at), w.value) << "at " << w.at;
    }
    EXPECT_EQ(std::memcmp(block.data() + 192, "a\0t\0", 4), 0);

    rig.bones.clear();
    rig.tags.clear();
    const std::vector<uint8_t> empty = rig_block(rig);
    ASSERT_EQ(empty.size(), 80u);
    EXPECT_EQ(get_le32(empty.data() + RIG_AT_PER_BONE_OFFSET), RIG_OFFSET_NONE);
    EXPECT_EQ(get_le32(empty.data() + RIG_AT_BONE_OFFSET), RIG_OFFSET_NONE);
    EXPECT_EQ(get_le32(empty.data() + RIG_AT_TAG_OFFSET), RIG_OFFSET_NONE);
}

TEST_F(rig_registry_test, array_base_follows_the_bone_count)
{
    for (const auto& [bones, base] : {std::pair{3, 96}, std::pair{4, 96}, std::pair{5, 104}}) {
        const std::vector<uint8_t> block = rig_block(chain_rig(bones));
        const anim_rig* rig = anim_rig_registry_add("chain", bones, block.data(), block.size(), false);
        ASSERT_NE(rig, nullptr) << bones;
        EXPECT_EQ(rig->bones - rig->data, base) << bones;
        EXPECT_EQ(rig->per_bone - rig->data, 80) << bones;
        EXPECT_EQ(get_le32(rig->per_bone + 4 * (bones - 1)), static_cast<uint32_t>(bones - 1));
        EXPECT_EQ(rig->value, block.size());
    }
}

// Every bone and tag comes back through the queries, from a block at an odd
// address.
TEST_F(rig_registry_test, humanoid_round_trips_from_an_odd_address)
{
    const rigc_rig source = sample_rig("humanoid");
    const std::vector<uint8_t> block = rig_block(source);
    std::vector<uint8_t> shifted(block.size() + 1);
    std::memcpy(shifted.data() + 1, block.data(), block.size());
    const anim_rig* rig = anim_rig_register("humanoid", -1, shifted.data() + 1, block.size(), true);
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->flags & (ANIM_RIG_IN_USE | ANIM_RIG_MARKED), ANIM_RIG_IN_USE | ANIM_RIG_MARKED);
    EXPECT_EQ(rig->value_a, 1);
    ASSERT_EQ(rig->bone_count, static_cast<int32_t>(source.bones.size()));
    ASSERT_EQ(rig->tag_count, static_cast<int32_t>(source.tags.size()));
    for (int32_t b = 0; b < rig->bone_count; ++b) {
        const rigc_bone& want = source.bones[static_cast<size_t>(b)];
        EXPECT_STREQ(anim_rig_bone_name(rig, b), want.name.c_str());
        EXPECT_EQ(anim_rig_bone_parent(rig, b), want.parent);
        EXPECT_EQ(anim_rig_bone_bind(rig, b), want.bind);
        vector3 model = vector3_zero;
        for (int32_t d = b; d >= 0; d = source.bones[static_cast<size_t>(d)].parent) {
            model += source.bones[static_cast<size_t>(d)].bind;
        }
        const vector3 inverse = anim_rig_bone_inverse_bind(rig, b);
        EXPECT_NEAR(inverse.x, -model.x, 1e-6f) << want.name;
        EXPECT_NEAR(inverse.y, -model.y, 1e-6f) << want.name;
        EXPECT_NEAR(inverse.z, -model.z, 1e-6f) << want.name;
    }
    for (int32_t t = 0; t < rig->tag_count; ++t) {
        const rigc_tag& want = source.tags[static_cast<size_t>(t)];
        matrix43 local;
        ASSERT_TRUE(anim_rig_tag_local(rig, t, &local));
        EXPECT_STREQ(anim_rig_tag_name(rig, t), want.name.c_str());
        EXPECT_EQ(anim_rig_tag_parent(rig, t), want.parent);
        EXPECT_EQ(anim_rig_tag_group(rig, t), want.group);
        EXPECT_EQ(local.pos, want.translation);
        EXPECT_EQ(local.orient.uvec, want.rows.uvec);
        EXPECT_EQ(local.orient.fvec, want.rows.fvec);
    }
}

TEST_F(rig_registry_test, every_sample_rig_registers)
{
    std::vector<rigc_rig> rigs;
    std::string error;
    ASSERT_TRUE(rigc_parse_file(SKYLINE_SAMPLE_RIGS, &rigs, &error)) << error;
    std::vector<std::vector<uint8_t>> blocks;
    for (const rigc_rig& source : rigs) {
        blocks.push_back(rig_block(source));
        const anim_rig* rig =
            anim_rig_register(source.name.c_str(), -1, blocks.back().data(), blocks.back().size(), false);
        ASSERT_NE(rig, nullptr) << source.name;
        EXPECT_EQ(rig->bone_count, static_cast<int32_t>(source.bones.size()));
    }
    EXPECT_NE(anim_rig_find("humanoid", -1), nullptr);
    ASSERT_NE(anim_rig_find("prop3", -1), nullptr);
    EXPECT_EQ(anim_rig_find("prop3", -1)->bone_count, 3);
}

TEST_F(rig_registry_test, find_needs_the_variant_and_ignores_case)
{
    const std::vector<uint8_t> block = rig_block(chain_rig(3));
    anim_rig* const a = anim_rig_registry_add("Prop_Box", 4, block.data(), block.size(), false);
    // The same block again under another variant: a shared rig.
    anim_rig* const b = anim_rig_registry_add("Prop_Box", -1, block.data(), block.size(), false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(anim_rig_find("prop_box", 4), a);
    EXPECT_EQ(anim_rig_find("PROP_BOX", -1), b);
    EXPECT_EQ(anim_rig_find_index("prop_box", 5), -1);
    EXPECT_EQ(anim_rig_find("prop_bo", 4), nullptr);
    EXPECT_EQ(anim_rig_find(nullptr, 4), nullptr);
}

TEST_F(rig_registry_test, long_names_and_a_full_registry_are_refused)
{
    const std::vector<uint8_t> block = rig_block(chain_rig(2));
    const std::string longest(31, 'n');
    EXPECT_NE(anim_rig_registry_add(longest.c_str(), 0, block.data(), block.size(), false), nullptr);
    EXPECT_EQ(anim_rig_registry_add((longest + "n").c_str(), 0, block.data(), block.size(), false), nullptr);
    for (int32_t i = 1; i < ANIM_RIG_MAX; ++i) {
        ASSERT_NE(anim_rig_registry_add("r", i, block.data(), block.size(), false), nullptr) << i;
    }
    EXPECT_EQ(anim_rig_registry_add("r", ANIM_RIG_MAX, block.data(), block.size(), false), nullptr);
    EXPECT_EQ(rigs_in_use(), ANIM_RIG_MAX);
    anim_rig_registry_release();
    EXPECT_EQ(rigs_in_use(), 0);
    EXPECT_EQ(anim_rig_find("r", 1), nullptr);
}

// The block's own flags keep their other bits but never say "in use" or
// "marked" by themselves.
TEST_F(rig_registry_test, block_flags_cannot_mark_the_record)
{
    rigc_rig source = chain_rig(1);
    source.flags = 0xFFFFFFFFu;
    const std::vector<uint8_t> block = rig_block(source);
    const anim_rig* plain = anim_rig_registry_add("plain", 0, block.data(), block.size(), false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->flags, 0xFFFFFFFDu);
    const anim_rig* marked = anim_rig_registry_add("marked", 0, block.data(), block.size(), true);
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->flags, 0xFFFFFFFFu);
}

TEST_F(rig_registry_test, bone_names_match_whole_or_inside)
{
    rigc_rig source = chain_rig(0);
    for (const char* name : {"Bip01 Spine", "Bip01 Spine1", "L-Hand", "r-hand"}) {
        source.bones.push_back({name, -1, {0, 0, 0}, 0, 0});
    }
    source.bones.push_back({"", -1, {0, 0, 0}, 0, 0});  // a bone without a name
    const std::vector<uint8_t> block = rig_block(source);
    const anim_rig* rig = anim_rig_registry_add("names", 0, block.data(), block.size(), false);
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(anim_rig_bone_name(rig, 4), nullptr);
    const struct {
        const char* text;
        int32_t whole;
        int32_t inside;
    } cases[] = {
        {"bip01 spine1", 1, 1}, {"BIP01 SPINE", 0, 0}, {"spine1", -1, 1}, {"hand", -1, 2},
        {"R-HAND", 3, 3},       {"l-hand ", -1, -1},   {"", -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(anim_rig_find_bone(rig, c.text), c.whole) << c.text;
        EXPECT_EQ(anim_rig_find_bone_containing(rig, c.text), c.inside) << c.text;
    }
    EXPECT_EQ(anim_rig_find_bone(nullptr, "hand"), -1);
}

TEST_F(rig_registry_test, tags_are_chosen_by_name_and_group)
{
    rigc_rig source = chain_rig(2);
    const struct {
        const char* name;
        int32_t group;
    } tags[] = {{"grip", -1}, {"grip", 5}, {"socket", 0}, {"socket", 3}, {"other", 7}};
    for (const auto& t : tags) {
        source.tags.push_back({t.name, 1, matrix33_identity, {0, 0, 0}, t.group});
    }
    const std::vector<uint8_t> block = rig_block(source);
    const anim_rig* rig = anim_rig_registry_add("tags", 0, block.data(), block.size(), false);
    ASSERT_NE(rig, nullptr);
    // Nodes count the two bones first.
    EXPECT_EQ(anim_rig_find_tag(rig, "GRIP"), 2);
    EXPECT_EQ(anim_rig_find_tag(rig, "socket"), 4);
    EXPECT_EQ(anim_rig_find_tag(rig, "none"), -1);
    const int32_t five[] = {5};
    const int32_t seven[] = {7};
    const int32_t zero_three[] = {0, 3};
    const int32_t zero[] = {0};
    EXPECT_EQ(anim_rig_tag_in_groups(rig, "grip", 1, five), 3);
    EXPECT_EQ(anim_rig_tag_in_groups(rig, "grip", 1, seven), 2);
    EXPECT_EQ(anim_rig_tag_in_groups(rig, "socket", 2, zero_three), 5);
    EXPECT_EQ(anim_rig_tag_in_groups(rig, "socket", 1, zero), 4);
    EXPECT_EQ(anim_rig_tag_in_groups(rig, "socket", 1, seven), -1);
}

TEST_F(rig_registry_test, subtree_is_breadth_first_within_the_map_and_capacity)
{
    // 0 root; 1, 2 children of 0; 3 child of 1; 4 child of 2; 5 child of 1.
    rigc_rig source = chain_rig(0);
    for (const int32_t parent : {-1, 0, 0, 1, 2, 1}) {
        source.bones.push_back({"b" + std::to_string(source.bones.size()), parent, {0, 0, 0}, 0, 0});
    }
    const std::vector<uint8_t> block = rig_block(source);
    const anim_rig* rig = anim_rig_registry_add("tree", 0, block.data(), block.size(), false);
    ASSERT_NE(rig, nullptr);
    const int16_t all[6] = {0, 1, 2, 3, 4, 5};
    const int16_t only_root[6] = {0, -1, -1, -1, -1, -1};
    const int16_t no_two[6] = {0, 1, -1, 3, 4, 5};
    const struct {
        int32_t bone;
        const int16_t* map;
        int32_t capacity;
        std::vector<int32_t> want;
    } cases[] = {
        {0, all, 16, {0, 1, 2, 3, 5, 4}},
        {0, all, 4, {0, 1, 2, 3}},
        {0, only_root, 16, {0}},
        {0, no_two, 16, {0, 1, 3, 5}},
        {1, all, 16, {1, 3, 5}},
        {0, all, 0, {}},
        {6, all, 16, {}},
        {-1, all, 16, {}},
    };
    for (const auto& c : cases) {
        int32_t list[16];
        int32_t count = -1;
        anim_rig_collect_subtree(rig, c.bone, c.map, c.capacity, &count, list);
        EXPECT_EQ(std::vector<int32_t>(list, list + count), c.want) << "bone " << c.bone << " capacity " << c.capacity;
    }
}

// Each corruption of a good block is refused with the registry unchanged.
TEST_F(rig_registry_test, malformed_blocks_are_refused)
{
    rigc_rig source = chain_rig(3);
    source.tags.push_back({"t0", 2, matrix33_identity, {0, 0, 0}, -1});
    source.tags.push_back({"t1", 0, matrix33_identity, {0, 0, 0}, 2});
    const std::vector<uint8_t> good = rig_block(source);
    const uint32_t base = 96;
    const uint32_t tags = base + 3 * RIG_BONE_SIZE;
    const uint32_t strings = tags + 2 * RIG_TAG_SIZE;
    ASSERT_EQ(rig_string_area(3, 2), strings);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    using edit = std::function<void(std::vector<uint8_t>&)>;
    auto set = [](uint32_t at, uint32_t value) {
        return edit([=](std::vector<uint8_t>& b) { put_le32(&b[at], value); });
    };
    auto setf = [](uint32_t at, float value) {
        return edit([=](std::vector<uint8_t>& b) { put_le_f32(&b[at], value); });
    };
    auto cut = [](size_t size) { return edit([=](std::vector<uint8_t>& b) { b.resize(size); }); };
    const struct {
        const char* what;
        edit change;
    } cases[] = {
        {"shorter than the header", cut(79)},
        {"129 bones", set(RIG_AT_BONE_COUNT, 129)},
        {"a negative bone count", set(RIG_AT_BONE_COUNT, 0xFFFFFFFFu)},
        {"a negative tag count", set(RIG_AT_TAG_COUNT, 0xFFFFFFFFu)},
        {"more tags than the block holds", set(RIG_AT_TAG_COUNT, 0x7FFFFFFF)},
        {"the bones cut off", cut(base + 20)},
        {"the string area cut off", cut(strings - 1)},
        {"a truncated string area", cut(good.size() - 1)},
        {"the per-bone array outside", set(RIG_AT_PER_BONE_OFFSET, 0x10000)},
        {"the per-bone array over the bones", set(RIG_AT_PER_BONE_OFFSET, 8)},
        {"the bones outside", set(RIG_AT_BONE_OFFSET, 0x10000)},
        {"the bones over the tags", set(RIG_AT_BONE_OFFSET, 40)},
        {"no bone array", set(RIG_AT_BONE_OFFSET, RIG_OFFSET_NONE)},
        {"the tags over the string area", set(RIG_AT_TAG_OFFSET, 64)},
        {"no tag array", set(RIG_AT_TAG_OFFSET, RIG_OFFSET_NONE)},
        {"a name outside the string area", set(base + RIG_BONE_AT_NAME, 100)},
        {"a tag name past the block", set(tags + RIG_TAG_AT_NAME, 0x7FFFFFFF)},
        {"a parent after its child", set(base + RIG_BONE_SIZE + RIG_BONE_AT_PARENT, 2)},
        {"a bone its own parent", set(base + RIG_BONE_SIZE + RIG_BONE_AT_PARENT, 1)},
        {"a parent below -1", set(base + RIG_BONE_AT_PARENT, 0xFFFFFFFEu)},
        {"a tag on a bone past the rig", set(tags + RIG_TAG_AT_PARENT, 3)},
        {"a tag on no bone", set(tags + RIG_TAG_SIZE + RIG_TAG_AT_PARENT, 0xFFFFFFFFu)},
        {"a NaN bind translation", setf(base + RIG_BONE_AT_BIND + 4, nan)},
        {"an infinite inverse bind", setf(base + 2 * RIG_BONE_SIZE + RIG_BONE_AT_INVERSE_BIND, -inf)},
        {"an infinite tag row", setf(tags + RIG_TAG_AT_ROWS + 16, inf)},
        {"a NaN tag translation", setf(tags + RIG_TAG_SIZE + RIG_TAG_AT_TRANSLATION + 8, nan)},
    };
    ASSERT_NE(anim_rig_registry_add("good", 0, good.data(), good.size(), false), nullptr);
    anim_rig_registry_release();
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = good;
        c.change(bad);
        // An exact-size copy, so that AddressSanitizer sees any read past it.
        std::vector<uint8_t> exact(bad);
        EXPECT_EQ(anim_rig_registry_add("bad", 0, exact.data(), exact.size(), false), nullptr) << c.what;
        EXPECT_EQ(rigs_in_use(), 0) << c.what;
    }
    EXPECT_EQ(anim_rig_registry_add("null", 0, nullptr, 100, false), nullptr);
}

}  // namespace
