// display.ini as the reader takes it: keys looked up line by line, the
// presets and the recommendation, and the settings it pushes.
#include "game/interface/display_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "game/gamewide/render_settings.h"

namespace {

struct ini_case {
    const char* name;
    std::string text;
    display_ini_machine machine;
    uint8_t preset;
    uint8_t aa;
    uint8_t vsync;
};

display_ini_machine machine_of(int32_t w, int32_t h, uint8_t recommended)
{
    display_ini_machine m;
    m.screen_width = w;
    m.screen_height = h;
    m.recommended_preset = recommended;
    return m;
}

TEST(display_ini_test, presets_and_recommendation_decide_the_quality_values)
{
    const display_ini_machine wide_16_9 = machine_of(1920, 1080, 3);
    const std::string long_comment = "#" + std::string(254, 'x') + "VSync = true\n";
    const ini_case cases[] = {
        {"no file", "", wide_16_9, 3, 3, 1},
        {"preset 3 overrides the file's AA", "Preset = 3\nAA_Level = 1\n", wide_16_9, 3, 3, 1},
        {"preset 5 keeps the file's values", "Preset = 5\nAA_Level = 1\n", wide_16_9, 5, 1, 0},
        {"preset 7 takes the recommendation", "Preset = 7\n", machine_of(1920, 1080, 1), 1, 1, 0},
        {"preset 0 takes the recommendation", "Preset = 0\n", wide_16_9, 3, 3, 1},
        {"3440 x 1440 is not ultra-wide", "", machine_of(3440, 1440, 4), 4, 3, 1},
        {"ultra-wide: custom with the recommended values", "", machine_of(3840, 1080, 2), 5, 3, 0},
        {"ultra-wide keeps a low recommendation", "", machine_of(3840, 1080, 1), 1, 1, 0},
        // Its value is "Rate = 1", false, and it hides the VSync line after it.
        {"VSyncRate is read as VSync", "Preset = 5\nVSyncRate = 1\nVSync = true\n", wide_16_9, 5, 3, 0},
        {"the first of two lines counts", "Preset = 5\nAA_Level = 1\nAA_Level = 2\n", wide_16_9, 5, 1, 0},
        {"a byte keeps its low eight bits", "Preset = 5\nAA_Level = 258\n", wide_16_9, 5, 2, 0},
        {"TRUE in capitals", "Preset = 5\nVSync = TRUE\n", wide_16_9, 5, 3, 1},
        {"true with a blank after it", "Preset = 5\nVSync = true \n", wide_16_9, 5, 3, 0},
        {"yes is false", "Preset = 5\nVSync = yes\n", wide_16_9, 5, 3, 0},
        {"a 300-character line continues as the next", "Preset = 5\n" + long_comment, wide_16_9, 5, 3, 1},
        {"case of the key is ignored", "preset=5\naa_level=1\n", wide_16_9, 5, 1, 0},
    };
    for (const ini_case& c : cases) {
        display_settings s;
        const uint8_t preset = display_ini_parse(c.text.data(), c.text.size(), c.machine, &s);
        EXPECT_EQ(preset, c.preset) << c.name;
        EXPECT_EQ(s.aa_level, c.aa) << c.name;
        EXPECT_EQ(s.vsync, c.vsync) << c.name;
    }
}

TEST(display_ini_test, no_file_gives_every_default)
{
    display_settings s;
    display_settings_set_skip_intro_video(false);
    EXPECT_EQ(display_ini_parse(nullptr, 0, machine_of(1920, 1080, 2), &s), 2);
    EXPECT_EQ(s.width, -1);
    EXPECT_EQ(s.height, -1);
    EXPECT_EQ(s.refresh_rate, -1);
    EXPECT_EQ(s.display_index, 0);
    EXPECT_EQ(s.full_screen, 1);
    EXPECT_EQ(s.cutscene_vsync, 1);
    EXPECT_FLOAT_EQ(s.hdr_display_brightness, 2200.0f);
    EXPECT_FLOAT_EQ(s.hdr_ui_brightness, 250.0f);
    EXPECT_FLOAT_EQ(s.hdr_saturation, 1.0f);
    EXPECT_FLOAT_EQ(s.hdr_vibrance, 0.5f);
    EXPECT_FLOAT_EQ(s.sharpen, 0.0f);
    for (uint8_t level : s.scene_detail) {
        EXPECT_EQ(level, 2);
    }
    EXPECT_TRUE(display_settings_verify_resolution());
    EXPECT_TRUE(display_settings_letterbox_eyefinity());
    EXPECT_EQ(display_settings_input_auto_detect(), 1);
    EXPECT_FALSE(display_settings_hdr_enabled());
    EXPECT_FALSE(display_settings_skip_intro_video());
}

TEST(display_ini_test, switches_sharpen_and_the_skip_key_with_its_blank)
{
    const display_ini_machine machine = machine_of(1920, 1080, 2);
    display_settings s;
    std::string text =
        "Fullscreen = true\nVerifyResolution = false\nSharpen = 37.5\nSkipIntroVideo=true\n"
        "HdrSaturation = 80\nResolutionWidth = -7\n";
    display_settings_set_skip_intro_video(false);
    display_ini_parse(text.data(), text.size(), machine, &s);
    EXPECT_TRUE(display_settings_verify_resolution());  // full screen forces it
    EXPECT_FLOAT_EQ(s.sharpen, 0.37f);
    EXPECT_FLOAT_EQ(s.hdr_saturation, 0.8f);
    EXPECT_EQ(s.width, -7);
    EXPECT_FALSE(display_settings_skip_intro_video());  // the key has a blank in it

    text = "Fullscreen = false\nVerifyResolution = false\nSkipIntroVideo = 1\n";
    display_ini_parse(text.data(), text.size(), machine, &s);
    EXPECT_EQ(s.full_screen, 0);
    EXPECT_FALSE(display_settings_verify_resolution());
    EXPECT_TRUE(display_settings_skip_intro_video());
}

TEST(display_ini_test, preset_table_spot_check_and_medium_for_other_numbers)
{
    EXPECT_EQ(display_preset_get(4).aniso_level, 5);
    EXPECT_EQ(display_preset_get(1).volumetric_fog, 2);
    EXPECT_EQ(display_preset_get(0).aa_level, display_preset_get(2).aa_level);
    EXPECT_EQ(display_preset_get(5).ssao_level, 3);
}

TEST(display_ini_test, push_reaches_the_render_settings_in_the_reader_form)
{
    render_settings_reset();
    display_settings s;
    const std::string text = "Preset = 5\nSceneDetail = 3\nMotionBlur = false\nDepthOfField = 2\nHdrVibrance = 40\n";
    display_ini_parse(text.data(), text.size(), machine_of(1920, 1080, 2), &s);
    display_settings_push(s);
    EXPECT_EQ(render_get_scene_detail()[6], 3);
    EXPECT_FALSE(render_get_motion_blur());
    EXPECT_FALSE(render_motion_blur_active());
    EXPECT_EQ(render_get_dof_level(), 2);
    EXPECT_FLOAT_EQ(render_get_hdr_vibrance(), 0.4f);
}

}  // namespace
