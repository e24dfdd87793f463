// Rigs for the animation library's tests, written by the rig compiler: small
// chains made in code and the sample rigs of data/anim/rigs.txt.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/animlib/anim_rig.h"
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

// Starts the rig registry afresh for each test.
class anim_rigs_test : public ::testing::Test {
protected:
    void SetUp() override { anim_rig_registry_clear(); }
    void TearDown() override { anim_rig_registry_release(); }
};
