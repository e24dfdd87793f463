// No font is loaded here: every character measures 0 wide, so lines break at
// the text's line feeds only and each case chooses its lines.
#include "game/gamewide/subtitles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gamewide/cutscene/cutscene.h"
#include "game/interface/hud/hud_messages.h"
#include "lib/interfacelib/kael_screen.h"

namespace {

struct shown {
    std::u16string text;
    float time;
    int32_t id;
};

std::vector<shown> shown_lines()
{
    std::vector<shown> lines;
    for (uint32_t i = 0; i < hud_message_count(); ++i) {
        const hud_message* const m = hud_message_at(i);
        EXPECT_EQ(m->params.kind, HUD_MESSAGE_KIND_SUBTITLE);
        lines.push_back({m->text, m->params.time, m->params.id});
    }
    return lines;
}

class subtitles_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        subtitles_reset();
        hud_messages_clear(0);
        kael_set_screen_size(1280, 720);
        cutscene_set_playback_state(false, false);
    }
    void TearDown() override
    {
        kael_set_screen_size(1280, 720);
        cutscene_set_playback_state(false, false);
        hud_messages_clear(0);
    }
};

TEST_F(subtitles_test, duration_suffix_gives_the_time_and_is_not_shown)
{
    EXPECT_FLOAT_EQ(subtitle_show(u"Get in the car.\n2500", 7, 0.0f, 0), 2.5f);
    std::vector<shown> lines = shown_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, u"Get in the car.");
    EXPECT_FLOAT_EQ(lines[0].time, 2.5f);

    hud_messages_clear(0);
    EXPECT_FLOAT_EQ(subtitle_show(u"Get in the car.\\n2500  ", 7, 0.05f, 0), 2.5f);
    lines = shown_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, u"Get in the car.");

    // A given duration wins; no suffix gives 3 s; a run of digits too long
    // for an int is clamped.
    EXPECT_FLOAT_EQ(subtitle_show(u"Line\n2500", 7, 4.0f, 0), 4.0f);
    EXPECT_FLOAT_EQ(subtitle_show(u"No suffix 2500", 7, 0.0f, 0), 3.0f);
    EXPECT_FLOAT_EQ(subtitle_show(u"x\n99999999999999999999", 7, 0.0f, 0), 2147483.647f);
}

TEST_F(subtitles_test, automatic_ids_run_from_155_to_10001_and_start_again)
{
    subtitle_show(u"a", 0, 1.0f, 0);
    EXPECT_EQ(shown_lines().back().id, 155);
    for (int i = 156; i <= 10001; ++i) {
        subtitle_show(u"a", 0, 1.0f, 0);
        hud_messages_clear(0);
    }
    subtitle_show(u"a", 0, 1.0f, 0);
    EXPECT_EQ(shown_lines().back().id, 155);
    subtitle_show(u"a", 0, 1.0f, 42);
    EXPECT_EQ(shown_lines().back().id, 42);
}

TEST_F(subtitles_test, line_times_for_three_and_six_lines)
{
    subtitle_show(u"one\ntwo\nthree", 0, 6.0f, 1);
    std::vector<shown> lines = shown_lines();
    ASSERT_EQ(lines.size(), 3u);
    for (const shown& line : lines) {
        EXPECT_FLOAT_EQ(line.time, 6.0f);
    }
    hud_messages_clear(0);
    subtitle_show(u"a\nb\nc\nd\ne\nf", 0, 8.0f, 1);
    lines = shown_lines();
    ASSERT_EQ(lines.size(), 6u);
    const float expected[] = {2.0f, 4.0f, 6.0f, 8.0f, 8.0f, 8.0f};  // min(i + 1, 4) x 8 / 4
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(lines[i].time, expected[i]) << i;
    }
}

TEST_F(subtitles_test, wrap_width_by_layout_cutscene_and_wide_screen)
{
    struct row {
        int32_t width, height;
        bool cutscene;
        int32_t expected;
    };
    const row rows[] = {
        {1280, 720, false, 678 * 9},    // wide: 0.53
        {1024, 768, false, 409 * 9},    // 4:3: 0.4
        {1280, 720, true, 960 * 9},     // cutscene: 0.75
        {4320, 1080, false, 763 * 9},   // three screens (class 2): a third of 4320, then 0.53
        {2880, 1080, false, 1017 * 9},  // class 0: 16:9 of the height (1920), then 0.53
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.width);
        kael_set_screen_size(r.width, r.height);
        cutscene_set_playback_state(r.cutscene, r.cutscene);
        EXPECT_EQ(subtitle_wrap_width(), r.expected);
    }
}

TEST_F(subtitles_test, long_text_is_bounded_to_its_lines)
{
    std::u16string text;
    for (int i = 0; i < 80; ++i) {
        text += u"line\n";
    }
    text += std::u16string(400, u'x');
    subtitle_show(text.c_str(), 0, 1.0f, 1);
    EXPECT_EQ(hud_message_count(), 64u);

    hud_messages_clear(0);
    subtitle_show((std::u16string(400, u'y')).c_str(), 0, 1.0f, 1);
    ASSERT_EQ(hud_message_count(), 1u);
    EXPECT_EQ(std::u16string(hud_message_at(0)->text).size(), 254u);
}

TEST_F(subtitles_test, disabled_or_empty_shows_nothing)
{
    EXPECT_EQ(subtitle_show(nullptr, 0, 1.0f, 0), 0.0f);
    EXPECT_FALSE(subtitles_requested());
    subtitles_set_enabled(false);
    EXPECT_EQ(subtitle_show(u"hidden", 0, 1.0f, 0), 0.0f);
    EXPECT_TRUE(subtitles_requested());
    EXPECT_EQ(hud_message_count(), 0u);
    subtitles_set_enabled(true);
    subtitle_show(u"shown", 0, 1.0f, 0);
    subtitles_clear();
    EXPECT_EQ(hud_message_count(), 0u);
}

}  // namespace
