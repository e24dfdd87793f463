// Clips for the animation library's tests, written by the clip compiler:
// tracks made in code and the sample clips of data/anim/clips.txt.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "animc/animc.h"
#include "lib/animlib/anim_clip.h"

// Rig bone names "b0" .. for clips made in code.
inline std::vector<std::string> chain_bones(int count)
{
    std::vector<std::string> bones;
    for (int b = 0; b < count; ++b) {
        bones.push_back("b" + std::to_string(b));
    }
    return bones;
}

// The data of a clip; empty (and a test failure) when the writer refuses it.
inline std::vector<uint8_t> clip_data(const animc_clip& clip)
{
    std::vector<uint8_t> data;
    std::string error;
    EXPECT_TRUE(animc_write(clip, &data, &error)) << error;
    return data;
}

// A sample clip of data/anim/clips.txt by name.
inline animc_clip sample_clip(const std::string& name)
{
    std::vector<animc_clip> clips;
    std::string error;
    EXPECT_TRUE(animc_parse_file(SKYLINE_SAMPLE_CLIPS, &clips, &error)) << error;
    for (const animc_clip& clip : clips) {
        if (clip.name == name) {
            return clip;
        }
    }
    ADD_FAILURE() << "no sample clip " << name;
    return {};
}

// Registers the name and links the data (kept by the caller); the clip index.
inline int32_t link_clip(const char* name, const std::vector<uint8_t>& data)
{
    const int32_t clip = anim_clip_register(name, 0, false);
    EXPECT_EQ(anim_clip_link_data(clip, data.data(), data.size(), false), clip) << name;
    return clip;
}

// A rotation of `degrees` about a unit axis.
inline quaternion axis_rotation(float x, float y, float z, float degrees)
{
    const float half = degrees * 3.14159265f / 360.0f;
    return {x * std::sin(half), y * std::sin(half), z * std::sin(half), std::cos(half)};
}
