// Skeletons and the procedural-bone words of the human set-up.
#include "lib/animlib/anim_skeleton.h"

#include "lib/animlib/anim_test_rigs.h"

namespace {

using skeleton_test = anim_rigs_test;

TEST_F(skeleton_test, registration_fills_both_maps)
{
    const uint32_t bones[] = {5, 0, 9};
    const anim_skeleton* s = anim_skeleton_add({42, 3, bones});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->id, 42);
    EXPECT_EQ(s->bone_count, 3);
    for (int32_t j = 0; j < 3; ++j) {
        EXPECT_EQ(s->skeleton_to_rig[j], static_cast<int16_t>(bones[j]));
        EXPECT_EQ(s->rig_to_skeleton[bones[j]], j);
        EXPECT_EQ(s->procedural[j], 0u);
    }
    for (const int32_t unused : {1, 2, 4, 6, 8, 10, 127}) {
        EXPECT_EQ(s->rig_to_skeleton[unused], -1) << unused;
    }
    EXPECT_EQ(s->skeleton_to_rig[3], -1);
    EXPECT_EQ(anim_skeleton_used_count(), 1);
}

TEST_F(skeleton_test, an_id_registered_twice_fills_two_slots_and_the_lower_answers)
{
    const uint32_t one[] = {0};
    const uint32_t two[] = {0, 1};
    ASSERT_EQ(anim_skeleton_register(7, 1, one), 7);
    ASSERT_EQ(anim_skeleton_register(7, 2, two), 7);
    EXPECT_EQ(anim_skeleton_used_count(), 2);
    EXPECT_EQ(anim_skeleton_find(7)->bone_count, 1);
    anim_skeleton_release(7);
    EXPECT_EQ(anim_skeleton_used_count(), 1);
    ASSERT_NE(anim_skeleton_find(7), nullptr);
    EXPECT_EQ(anim_skeleton_find(7)->bone_count, 2);
    anim_skeleton_release(8);  // no such id
    EXPECT_EQ(anim_skeleton_used_count(), 1);
    anim_skeleton_release(7);
    EXPECT_EQ(anim_skeleton_find(7), nullptr);
    EXPECT_EQ(anim_skeleton_used_count(), 0);
}

TEST_F(skeleton_test, descriptions_the_table_cannot_hold_are_refused)
{
    const std::vector<uint32_t> many = all_bones(129);
    const uint32_t too_far[] = {3, 128};
    EXPECT_EQ(anim_skeleton_add({1, 129, many.data()}), nullptr);
    EXPECT_EQ(anim_skeleton_add({1, -1, many.data()}), nullptr);
    EXPECT_EQ(anim_skeleton_add({1, 2, too_far}), nullptr);
    EXPECT_EQ(anim_skeleton_used_count(), 0);
    EXPECT_EQ(anim_skeleton_find(1), nullptr);
    ASSERT_NE(anim_skeleton_add({1, 128, many.data()}), nullptr);
    for (int32_t id = 2; id <= ANIM_SKELETON_MAX; ++id) {
        ASSERT_NE(anim_skeleton_add({id, 1, many.data()}), nullptr) << id;
    }
    EXPECT_EQ(anim_skeleton_add({999, 1, many.data()}), nullptr);
    EXPECT_EQ(anim_skeleton_used_count(), ANIM_SKELETON_MAX);
    EXPECT_EQ(anim_skeleton_find(999), nullptr);
}

TEST(skeleton_weight, weights_truncate_toward_zero_and_clamp_to_the_byte)
{
    const struct {
        float weight;
        int8_t byte;
    } cases[] = {{0.5f, 64}, {-0.3f, -38}, {-0.6f, -76},  {-1.0f, -128}, {1.0f, 127},
                 {0.0f, 0},  {2.0f, 127},  {-3.0f, -128}, {0.009f, 1},   {-0.007f, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(anim_procedural_weight_byte(c.weight), c.byte) << c.weight;
        const uint32_t word = static_cast<uint32_t>(static_cast<uint8_t>(c.byte)) << ANIM_PROC_WEIGHT_SHIFT;
        EXPECT_FLOAT_EQ(anim_procedural_weight(word), static_cast<float>(c.byte) / 128.0f);
    }
}

// The human set-up on the sample humanoid with a one-to-one skeleton.
class human_setup_test : public humanoid_test {
protected:
    int32_t bone(const char* name) const { return anim_rig_find_bone(rig, name); }
    int32_t tag(const char* name) const { return anim_rig_find_tag(rig, name); }
    uint32_t word(const char* name) const { return anim_skeleton_find(1)->procedural[bone(name)]; }
};

TEST_F(human_setup_test, procedural_words_have_the_documented_layout)
{
    for (const char* side : {"l", "r"}) {
        const std::string s(side);
        anim_set_twist_bone(handle, bone((s + "-foretwist1").c_str()), bone((s + "-hand").c_str()),
                            tag((s + "-foretwist1").c_str()), 0.5f);
        anim_set_twist_bone(handle, bone((s + "-calftwist1").c_str()), bone((s + "-foot").c_str()),
                            bone((s + "-calf").c_str()), 0.5f);
        anim_set_parent_twist_bone(handle, bone((s + "-upperarmtwist2").c_str()), tag((s + "-upperarmtwist1").c_str()),
                                   -0.6f);
        anim_set_parent_twist_bone(handle, bone((s + "-upperarmtwist3").c_str()), tag((s + "-upperarmtwist1").c_str()),
                                   -0.3f);
        anim_set_parent_twist_bone(handle, bone((s + "-thightwist1").c_str()), bone((s + "-thigh").c_str()), -1.0f);
        anim_set_corrective_bone(handle, bone((s + "-elbow").c_str()), tag((s + "-foretwist").c_str()),
                                 tag((s + "_elbow_targeta").c_str()));
        anim_set_corrective_bone(handle, bone((s + "-knee").c_str()), bone((s + "-calf").c_str()),
                                 tag((s + "_knee_targeta").c_str()));
    }
    anim_set_bone_angle_blend(handle, bone("spinebend"));

    auto expect_word = [&](const char* name, uint32_t bits, int32_t first, int32_t second, int32_t weight) {
        const uint32_t w = word(name);
        EXPECT_EQ(w & 0x1Fu, bits) << name;
        EXPECT_EQ(w, bits | (static_cast<uint32_t>(first) << 5) | (static_cast<uint32_t>(second) << 14) |
                         (static_cast<uint32_t>(weight & 0xFF) << 24))
            << name;
    };
    const int32_t upperarm_grandparent = anim_rig_bone_parent(rig, bone("l-upperarm"));
    const int32_t thigh_grandparent = anim_rig_bone_parent(rig, bone("l-thigh"));
    expect_word("l-foretwist1", 0x6, bone("L-hand"), tag("l-foretwist1"), 64);
    expect_word("r-calftwist1", 0x6, bone("r-foot"), bone("r-calf"), 64);
    expect_word("l-upperarmtwist2", 0xA, upperarm_grandparent, tag("l-upperarmtwist1"), -76);
    expect_word("r-upperarmtwist3", 0xA, anim_rig_bone_parent(rig, bone("r-upperarm")), tag("r-upperarmtwist1"), -38);
    expect_word("l-thightwist1", 0xA, thigh_grandparent, bone("l-thigh"), -128);
    // Corrective: the target tag in the narrow field, no active bit, no weight.
    expect_word("l-elbow", 0x10, tag("l_elbow_targeta"), tag("l-foretwist"), 0);
    expect_word("r-knee", 0x10, tag("r_knee_targeta"), bone("r-calf"), 0);
    expect_word("spinebend", 0x1, 0, 0, 0);
    EXPECT_EQ(anim_procedural_first(word("l-foretwist1")), static_cast<uint32_t>(bone("L-hand")));
    EXPECT_EQ(anim_procedural_second(word("l-foretwist1")), static_cast<uint32_t>(tag("l-foretwist1")));
    EXPECT_FLOAT_EQ(anim_procedural_weight(word("l-foretwist1")), 0.5f);
    EXPECT_FLOAT_EQ(anim_procedural_weight(word("l-upperarmtwist2")), -0.59375f);
    EXPECT_FLOAT_EQ(anim_procedural_weight(word("l-thightwist1")), -1.0f);

    // Setting a twist over the corrective word replaces its fields and keeps
    // its bits.
    anim_set_twist_bone(handle, bone("l-elbow"), 3, 4, 1.0f);
    expect_word("l-elbow", 0x16, 3, 4, 127);
}

TEST_F(human_setup_test, setters_refuse_what_the_word_cannot_say)
{
    const int32_t hand = bone("L-hand");
    const std::vector<uint32_t> before(anim_skeleton_find(1)->procedural, anim_skeleton_find(1)->procedural + 128);
    anim_set_twist_bone(handle, hand, 512, 0, 0.5f);   // first node too wide
    anim_set_twist_bone(handle, hand, 0, 1024, 0.5f);  // second node too wide
    anim_set_twist_bone(handle, hand, -1, 0, 0.5f);
    anim_set_corrective_bone(handle, hand, 0, 512);               // the target goes in 9 bits
    anim_set_parent_twist_bone(handle, bone("root"), 0, 0.5f);    // no parent
    anim_set_parent_twist_bone(handle, bone("pelvis"), 0, 0.5f);  // no grandparent
    anim_set_twist_bone(handle, rig->bone_count, 0, 0, 0.5f);
    anim_set_bone_angle_blend(handle, -1);
    anim_set_bone_angle_blend(handle + 1, hand);
    anim_set_bone_angle_blend(-1, hand);
    const std::vector<uint32_t> after(anim_skeleton_find(1)->procedural, anim_skeleton_find(1)->procedural + 128);
    EXPECT_EQ(before, after);
    anim_set_corrective_bone(handle, hand, 1023, 511);
    EXPECT_EQ(word("L-hand"), 0x10u | (511u << 5) | (1023u << 14));
}

}  // namespace
