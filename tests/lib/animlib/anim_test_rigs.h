// Rigs for the animation library's tests, written by the rig compiler: small
// chains made in code and the sample rigs of data/anim/rigs.txt.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/animlib/anim_rig.h"
#include "lib/animlib/anim_rig_instance.h"
#include "lib/animlib/anim_skeleton.h"
#include "rigc/rigc.h"

// A chain of `bones` bones "b0" .. (each the child of the one before, 0.1 m
// up) with no tags.
inline rigc_rig chain_rig(int bones)
{
    rigc_rig rig;
    rig.name = "chain";
    for (int b = 0; b < bones; ++b) {
        rig.bones.push_back({"b" + std::to_string(b), b - 1, {0.0f, 0.1f, 0.0f}, b, 0});
    }
    return rig;
}

// The block of a rig; empty (and a test failure) when the writer refuses it.
inline std::vector<uint8_t> rig_block(const rigc_rig& rig)
{
    std::vector<uint8_t> block;
    std::string error;
    EXPECT_TRUE(rigc_write(rig, &block, &error)) << error;
    return block;
}

// A sample rig of data/anim/rigs.txt by name.
inline rigc_rig sample_rig(const std::string& name)
{
    std::vector<rigc_rig> rigs;
    std::string error;
    EXPECT_TRUE(rigc_parse_file(SKYLINE_SAMPLE_RIGS, &rigs, &error)) << error;
    for (const rigc_rig& rig : rigs) {
        if (rig.name == name) {
            return rig;
        }
    }
    ADD_FAILURE() << "no sample rig " << name;
    return {};
}

// Every identity skeleton bone: skeleton bone i drives rig bone i.
inline std::vector<uint32_t> all_bones(int32_t count)
{
    std::vector<uint32_t> bones(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        bones[static_cast<size_t>(i)] = static_cast<uint32_t>(i);
    }
    return bones;
}

// Starts the rig registry, skeletons and rig instances afresh for each test.
class anim_rigs_test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(anim_rigs_init()); }
    void TearDown() override
    {
        for (int32_t h = 0; h < ANIM_RIG_INSTANCE_MAX; ++h) {
            anim_rig_instance_destroy(h);
        }
        anim_rigs_release();
    }
};

// The sample humanoid registered ("humanoid", variant -1), skeleton 1 over
// all its bones and one instance of it.
class humanoid_test : public anim_rigs_test {
protected:
    void SetUp() override
    {
        anim_rigs_test::SetUp();
        block = rig_block(sample_rig("humanoid"));
        rig = anim_rig_register("humanoid", -1, block.data(), block.size(), false);
        ASSERT_NE(rig, nullptr);
        const std::vector<uint32_t> bones = all_bones(rig->bone_count);
        ASSERT_EQ(anim_skeleton_register(1, rig->bone_count, bones.data()), 1);
        handle = anim_rig_instance_create(rig, 1);
        ASSERT_GE(handle, 0);
    }

    std::vector<uint8_t> block;
    const anim_rig* rig = nullptr;
    int32_t handle = -1;
};
