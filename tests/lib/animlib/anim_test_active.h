// A humanoid rig instance with clips to play: short clips made in code (one
// root track, a frame count and blend lengths of our choosing) and the
// sample clips, with the trigger names "step" and "foot".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "anim_test_clips.h"
#include "anim_test_rigs.h"
#include "lib/animlib/anim_active.h"
#include "lib/animlib/anim_clip.h"

constexpr float k_frame_seconds = 1.0f / 30.0f;

class active_test : public humanoid_test {
protected:
    void SetUp() override
    {
        humanoid_test::SetUp();
        ASSERT_TRUE(anim_trigger_register("step"));
        ASSERT_TRUE(anim_trigger_register("foot"));
        step = anim_trigger_find("step");
        foot = anim_trigger_find("foot");
    }

    // Links a clip; its data lives as long as the fixture.
    int32_t add_clip(const animc_clip& clip)
    {
        data.push_back(std::make_unique<std::vector<uint8_t>>(clip_data(clip)));
        return link_clip(clip.name.c_str(), *data.back());
    }

    // A clip of `frames` frames whose root holds still.
    int32_t timed_clip(const std::string& name, int32_t frames, int32_t blend_in = 0, int32_t blend_out = 0)
    {
        animc_clip clip;
        clip.name = name;
        clip.rig_bones = chain_bones(2);
        clip.frames = frames;
        clip.blend_in = blend_in;
        clip.blend_out = blend_out;
        clip.tracks = {{"b0", {{0, {0.0f, 0.0f, 0.0f, 1.0f}}}, {}, {}}};
        return add_clip(clip);
    }

    int32_t sample(const std::string& name)
    {
        animc_clip clip = sample_clip(name);
        return add_clip(clip);
    }

    anim_rig_instance* inst() { return anim_rig_instance_from_handle(handle); }

    anim_active_entry* entry(int32_t anim)
    {
        for (int32_t i = 0; i < inst()->active_count; ++i) {
            if (inst()->active[i].id == anim >> 4) {
                return &inst()->active[i];
            }
        }
        return nullptr;
    }

    int32_t step = -1;
    int32_t foot = -1;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> data;
};
