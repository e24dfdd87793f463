#include "lib/jolib/input/keyboard.h"

#include "lib/jolib/input/input_test_support.h"

namespace {

// USB usages of the keys used here.
constexpr uint32_t k_usage_a = 4;
constexpr uint32_t k_keyboard_usage_w = 26;
constexpr uint32_t k_keyboard_usage_lshift = 225;
constexpr uint32_t k_usage_rshift = 229;

constexpr int32_t k_a = 30;
constexpr int32_t k_w = 17;

class keyboard_test : public input_test {
protected:
    void SetUp() override
    {
        input_test::SetUp();
        keyboard_init();
        keyboard_flush();
        while (keyboard_next_typed() != 0) {
        }
    }

    static void frame()
    {
        pump_messages();
        keyboard_update();
    }
};

TEST_F(keyboard_test, held_key_presses_once_and_repeats_add_typed_keys)
{
    os_inject_key(k_keyboard_usage_w, true, false, false);
    frame();
    EXPECT_TRUE(keyboard_key_pressed(k_w));
    EXPECT_TRUE(keyboard_key_down(k_w));

    os_inject_key(k_keyboard_usage_w, true, true, false);
    os_inject_key(k_keyboard_usage_w, true, true, false);
    frame();
    EXPECT_FALSE(keyboard_key_pressed(k_w));
    EXPECT_TRUE(keyboard_key_down(k_w));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(keyboard_next_typed(), static_cast<uint32_t>(k_w)) << i;
    }
    EXPECT_EQ(keyboard_next_typed(), 0u);

    os_inject_key(k_keyboard_usage_w, false, false, false);
    frame();
    EXPECT_TRUE(keyboard_key_released(k_w));
    EXPECT_FALSE(keyboard_key_down(k_w));
    frame();
    EXPECT_FALSE(keyboard_key_released(k_w));
}

TEST_F(keyboard_test, modifiers_and_releasing_either_shift)
{
    os_inject_key(k_keyboard_usage_lshift, true, false, false);
    os_inject_key(k_usage_rshift, true, false, false);
    os_inject_key(k_keyboard_usage_w, true, false, false);
    frame();
    keyboard_next_typed();  // the shifts themselves
    keyboard_next_typed();
    EXPECT_EQ(keyboard_next_typed(), k_w | KEY_SHIFTED);
    EXPECT_TRUE(keyboard_key_down_with_modifiers(k_w | KEY_SHIFTED));
    EXPECT_TRUE(keyboard_key_pressed_with_modifiers(k_w | KEY_SHIFTED));
    EXPECT_FALSE(keyboard_key_down_with_modifiers(k_w));
    EXPECT_FALSE(keyboard_key_down_with_modifiers(k_w | KEY_SHIFTED | KEY_CTRLED));

    os_inject_key(k_keyboard_usage_lshift, false, false, false);
    frame();
    EXPECT_FALSE(keyboard_key_down(42));
    EXPECT_FALSE(keyboard_key_down(54));
    EXPECT_TRUE(keyboard_key_down_with_modifiers(k_w));
}

TEST_F(keyboard_test, blocked_key_reads_up_until_the_next_update)
{
    os_inject_key(k_usage_a, true, false, false);
    frame();
    keyboard_block_key(k_a);
    EXPECT_FALSE(keyboard_key_down(k_a));
    EXPECT_FALSE(keyboard_key_pressed(k_a));
    bool pressed = true;
    EXPECT_FALSE(keyboard_key_state(k_a, &pressed));
    EXPECT_FALSE(pressed);
    frame();
    EXPECT_TRUE(keyboard_key_down(k_a));
}

TEST_F(keyboard_test, text_is_paired_with_the_last_key_down_in_utf16_units)
{
    os_inject_key(k_usage_a, true, false, false);
    os_inject_text("\xC3\xA9");  // U+00E9
    os_inject_key(k_keyboard_usage_w, true, false, false);
    os_inject_text("\xF0\x9F\x98\x80");  // U+1F600: a surrogate pair
    frame();
    EXPECT_EQ(keyboard_char_for(k_w), 0xD83D);
    // The entry for A lay before the match and went with it.
    EXPECT_EQ(keyboard_char_for(k_a), 0);
    EXPECT_EQ(keyboard_char_for(k_w), 0xDE00);
    EXPECT_EQ(keyboard_char_for(k_w), 0);
}

TEST_F(keyboard_test, focus_change_flushes)
{
    os_inject_key(k_usage_a, true, false, false);
    frame();
    ASSERT_TRUE(keyboard_key_down(k_a));
    os_inject_focus(false);
    frame();
    EXPECT_FALSE(keyboard_key_down(k_a));
}

TEST_F(keyboard_test, full_typed_ring_drops_new_entries)
{
    // Two frames of 20 key messages: the event queue takes each frame whole,
    // the typed-key ring (32 entries, unread) fills during the second.
    for (int f = 0; f < 2; ++f) {
        for (int i = 0; i < 20; ++i) {
            os_inject_key(k_usage_a, true, f + i > 0, false);
        }
        frame();
    }
    int count = 0;
    while (keyboard_next_typed() != 0) {
        ++count;
    }
    EXPECT_EQ(count, 32);
}

TEST(keyboard_modifier_test, modifier_codes)
{
    for (const int32_t code : {29, 41, 42, 54, 56, 157, 184}) {
        EXPECT_TRUE(keyboard_is_modifier(code)) << code;
    }
    for (const int32_t code : {0, 17, 30, 200, 255}) {
        EXPECT_FALSE(keyboard_is_modifier(code)) << code;
    }
}

}  // namespace
