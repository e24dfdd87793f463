#include "platform/window/window.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/os.h"

namespace {

// USB usages of the keys used here.
constexpr uint32_t k_usage_f4 = 61;
constexpr uint32_t k_usage_q = 20;

TEST(window_keys_test, usages_translate_to_set_1_codes)
{
    struct row {
        uint32_t usage;
        int32_t code;
    };
    const row rows[] = {
        {4, 30},     // A
        {26, 17},    // W
        {41, 1},     // Escape
        {53, 41},    // the key left of 1
        {224, 29},   // left Ctrl
        {228, 157},  // right Ctrl
        {226, 56},   // left Alt
        {230, 184},  // right Alt
        {225, 42},   // left Shift
        {229, 54},   // right Shift
        {82, 200},   // up arrow
        {80, 203},   // left arrow
        {79, 205},   // right arrow
        {81, 208},   // down arrow
        {96, 72},    // keypad 8
        {92, 75},    // keypad 4
        {94, 77},    // keypad 6
        {90, 80},    // keypad 2
        {93, 76},    // keypad 5
        {83, 197},   // Num Lock
        {72, 69},    // Pause
        {88, 156},   // keypad Enter
        {40, 28},    // Enter
        {84, 181},   // keypad /
        {85, 55},    // keypad *
        {61, 62},    // F4
        {69, 88},    // F12
        {74, 199},   // Home
        {76, 211},   // Delete
        {0, 0},      // nothing
        {9999, 0},   // out of range
    };
    for (const row& r : rows) {
        EXPECT_EQ(os_key_code_from_usage(r.usage), r.code) << r.usage;
    }
}

TEST(window_place_test, centred_pushed_left_and_never_above_the_top)
{
    struct row {
        int32_t ax, ay, aw, ah, w, h, x, y;
    };
    const row rows[] = {
        {0, 0, 1920, 1080, 854, 480, 533, 300},
        {100, 50, 1280, 720, 1280, 720, 100, 50},
        // Larger than the area: starts at the top, ends at the right edge.
        {0, 0, 1280, 720, 1600, 900, -320, 0},
        {0, 30, 1280, 690, 1000, 800, 140, 30},
    };
    for (const row& r : rows) {
        int32_t x = 0;
        int32_t y = 0;
        os_window_place(r.ax, r.ay, r.aw, r.ah, r.w, r.h, &x, &y);
        EXPECT_EQ(x, r.x) << r.w << "x" << r.h;
        EXPECT_EQ(y, r.y) << r.w << "x" << r.h;
    }
}

TEST(window_style_test, styles_by_placement)
{
    EXPECT_EQ(os_window_style(true, false), OS_STYLE_POPUP | OS_STYLE_VISIBLE);
    EXPECT_EQ(os_window_style(true, true), OS_STYLE_POPUP | OS_STYLE_VISIBLE);
    EXPECT_EQ(os_window_style(false, true), OS_STYLE_POPUP | OS_STYLE_MINIMIZEBOX);
    EXPECT_EQ(os_window_style(false, false), OS_STYLE_CAPTION | OS_STYLE_SYSMENU | OS_STYLE_MINIMIZEBOX);
}

bool bit(const uint8_t* bits, int row, int col)
{
    const int i = row * 32 + col;
    return (bits[i / 8] & (0x80 >> (i % 8))) != 0;
}

TEST(window_cursor_test, monochrome_cursor_from_an_image)
{
    // A 4 x 2 image: transparent, barely opaque black, white, grey (black).
    const uint32_t image[8] = {
        0x7EFFFFFF, 0x7F000000, 0xFF808080, 0xFF7F8080,  //
        0x00000000, 0x00000000, 0x00000000, 0xFFFFFFFF,
    };
    os_cursor_bits c;
    os_cursor_build(image, 4, 2, 0, 0, 4, 2, -1, -1, &c);
    EXPECT_FALSE(bit(c.mask, 0, 0));
    EXPECT_TRUE(bit(c.mask, 0, 1));
    EXPECT_TRUE(bit(c.data, 0, 1));
    EXPECT_TRUE(bit(c.mask, 0, 2));
    EXPECT_FALSE(bit(c.data, 0, 2));
    EXPECT_TRUE(bit(c.data, 0, 3));
    EXPECT_TRUE(bit(c.mask, 1, 3));
    EXPECT_FALSE(bit(c.mask, 0, 4));  // beyond the rectangle
    EXPECT_EQ(c.hot_x, 2);
    EXPECT_EQ(c.hot_y, 1);

    // A sub-rectangle, and a fully transparent one.
    os_cursor_build(image, 4, 2, 3, 1, 1, 1, 0, 0, &c);
    EXPECT_TRUE(bit(c.mask, 0, 0));
    const uint32_t clear[64] = {};
    os_cursor_build(clear, 8, 8, 0, 0, 8, 8, 40, 3, &c);
    for (const uint8_t m : c.mask) {
        EXPECT_EQ(m, 0);
    }
    EXPECT_EQ(c.hot_x, 31);
    EXPECT_EQ(c.hot_y, 3);
}

TEST(window_text_test, error_text_and_time_string)
{
    char text[128];
    os_error_text(text, sizeof(text), "open", 2);
    EXPECT_STREQ(text, "open failed with error 2: No such file or directory");
    char small[8];
    os_error_text(small, sizeof(small), "open", 2);
    EXPECT_STREQ(small, "open fa");

    char time[16];
    os_time_string(time, sizeof(time));
    ASSERT_EQ(std::strlen(time), 8u);
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
}

// ---- with a window ----

std::vector<os_message> g_seen;
int g_swallowed = 0;

// Only what the tests inject: the desktop may add focus changes and pointer
// motion of its own while other tests run beside this one.
void record(const os_message& m)
{
    const bool injected_motion = m.kind == os_message_kind::mouse_motion && m.dx == 3 && m.dy == -4;
    if (m.kind == os_message_kind::activate || (m.kind == os_message_kind::mouse_motion && !injected_motion)) {
        return;
    }
    g_seen.push_back(m);
}

int swallow_q(const os_message& m)
{
    if (m.key_code == 16) {
        ++g_swallowed;
        return 1;
    }
    return 0;
}

class window_test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        os_add_window_listener(record);
        os_add_keyboard_hook(swallow_q);
    }

    void SetUp() override
    {
        os_window_setup(u"SkylineWindowTest", u"window test", false, true);
        ASSERT_TRUE(os_create_window(854, 480, false, false, -1));
        pump_messages();
        g_seen.clear();
    }

    void TearDown() override { os_destroy_window(); }
};

TEST_F(window_test, opens_and_closes)
{
    EXPECT_NE(os_get_main_window(), nullptr);
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_TRUE(os_window_client_size(&w, &h));
    EXPECT_EQ(w, 854);
    EXPECT_EQ(h, 480);
    int32_t sx = 0;
    int32_t sy = 0;
    EXPECT_TRUE(os_client_to_screen(&sx, &sy, 10, 20));
    EXPECT_FALSE(os_window_is_minimized());

    // A second creation keeps the window there is.
    void* const window = os_get_main_window();
    EXPECT_TRUE(os_create_window(1024, 600, false, true, -1));
    EXPECT_EQ(os_get_main_window(), window);

    os_inject_close();
    pump_messages();
    EXPECT_TRUE(os_quit_requested());
    os_destroy_window();
    EXPECT_EQ(os_get_main_window(), nullptr);
    EXPECT_FALSE(os_quit_requested());
    EXPECT_FALSE(os_window_client_size(&w, &h));
}

TEST_F(window_test, alt_f4_quits_only_while_active)
{
    os_inject_focus(false);
    os_inject_key(k_usage_f4, true, false, true);
    pump_messages();
    EXPECT_FALSE(os_quit_requested());

    os_inject_focus(true);
    os_inject_key(k_usage_f4, true, false, false);
    pump_messages();
    EXPECT_TRUE(os_window_is_active());
    EXPECT_FALSE(os_quit_requested());

    os_inject_key(k_usage_f4, true, false, true);
    pump_messages();
    EXPECT_TRUE(os_quit_requested());
}

TEST_F(window_test, settings_follow_activation_and_quit)
{
    os_disable_sticky_keys();
    os_suppress_screensaver();
    os_inject_focus(true);
    pump_messages();
    EXPECT_TRUE(os_sticky_keys_applied());
    EXPECT_TRUE(os_screensaver_suppressed());

    os_inject_focus(false);
    pump_messages();
    EXPECT_FALSE(os_sticky_keys_applied());
    EXPECT_FALSE(os_screensaver_suppressed());

    os_inject_focus(true);
    pump_messages();
    EXPECT_TRUE(os_sticky_keys_applied());
    os_inject_close();
    pump_messages();
    EXPECT_FALSE(os_sticky_keys_applied());
    EXPECT_FALSE(os_screensaver_suppressed());
    // Once quitting, activation no longer brings the game's settings back.
    os_inject_focus(true);
    pump_messages();
    EXPECT_FALSE(os_sticky_keys_applied());
}

TEST_F(window_test, messages_reach_listeners_and_hooks_swallow_keys)
{
    os_inject_key(k_usage_q, true, false, false);
    os_inject_key(4, true, true, false);
    os_inject_text("a");
    os_inject_mouse_button(2, true);
    os_inject_mouse_motion(3, -4);
    os_inject_mouse_wheel(-1.0f);
    pump_messages();

    EXPECT_EQ(g_swallowed, 1);
    ASSERT_EQ(g_seen.size(), 5u);
    EXPECT_EQ(g_seen[0].kind, os_message_kind::key_down);
    EXPECT_EQ(g_seen[0].key_code, 30);
    EXPECT_TRUE(g_seen[0].repeat);
    EXPECT_EQ(g_seen[1].kind, os_message_kind::character);
    EXPECT_EQ(g_seen[1].character, u'a');
    EXPECT_EQ(g_seen[1].key_code, 30);
    EXPECT_EQ(g_seen[2].kind, os_message_kind::mouse_button_down);
    EXPECT_EQ(g_seen[2].button, 2);
    EXPECT_EQ(g_seen[3].kind, os_message_kind::mouse_motion);
    EXPECT_EQ(g_seen[3].dx, 3);
    EXPECT_EQ(g_seen[3].dy, -4);
    EXPECT_EQ(g_seen[4].kind, os_message_kind::mouse_wheel);
    EXPECT_EQ(g_seen[4].wheel, -120);
}

TEST_F(window_test, termination_and_interrupt_signals_become_the_close_message)
{
    for (const int signal_number : {SIGTERM, SIGINT}) {
        os_catch_close_signals();
        raise(signal_number);
        EXPECT_TRUE(os_quit_requested()) << signal_number;
        g_seen.clear();
        pump_messages();
        ASSERT_FALSE(g_seen.empty()) << signal_number;
        EXPECT_EQ(g_seen[0].kind, os_message_kind::close);
        EXPECT_TRUE(os_quit_requested());
        os_destroy_window();
        EXPECT_FALSE(os_quit_requested());
    }
}

// Sends `message` to the instance socket of `name` as the second start would;
// false when it could not connect.
bool window_test_send_raise(const char* name, const char* message)
{
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    const std::string path =
        std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/skyline-" + name + ".sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool connected = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (connected) {
        send(fd, message, std::strlen(message), MSG_NOSIGNAL);
    }
    if (fd >= 0) {
        close(fd);
    }
    return connected;
}

// Pumps for a while; the raise requests taken meanwhile.
int32_t window_test_pump_raises(int32_t want, int32_t ms)
{
    const int32_t before = os_window_raise_requests();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (os_window_raise_requests() - before < want && std::chrono::steady_clock::now() < end) {
        pump_messages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return os_window_raise_requests() - before;
}

TEST(window_instance_test, a_second_start_raises_the_first_and_nothing_else_is_heard)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    os_window_setup(u"SkylineRaiseTest", u"raise test", false, false);
    EXPECT_EXIT(os_window_setup(u"SkylineRaiseTest", u"raise test", false, false), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(window_test_pump_raises(1, 5000), 1);

    // Another message, or the message from another user, is not heard.
    EXPECT_TRUE(window_test_send_raise("SkylineRaiseTest", "raise please"));
    if (geteuid() == 0) {
        const pid_t stranger = fork();
        if (stranger == 0) {
            const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
            _exit(dropped && !window_test_send_raise("SkylineRaiseTest", "raise") ? 0 : 1);
        }
        int status = -1;
        waitpid(stranger, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another user reached the socket";
    }
    EXPECT_EQ(window_test_pump_raises(1, 300), 0);
}

TEST(window_exit_test, leaving_through_os_exit_restores_the_desktop)
{
    // A fresh process, so that the check's hook is registered before the
    // window layer's and runs after it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            os_register_exit_hook(
                [](uint32_t) { std::fprintf(stderr, "%s\n", os_screensaver_suppressed() ? "kept" : "restored"); });
            os_suppress_screensaver();
            if (os_screensaver_suppressed()) {
                os_exit(0);
            }
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "restored");
}

TEST(window_instance_test, second_instance_exits_with_status_1)
{
    // The first instance holds the lock in this process; a forked copy is a
    // second process asking for the same name.
    GTEST_FLAG_SET(death_test_style, "fast");
    os_window_setup(u"SkylineInstanceTest", u"instance test", false, false);
    // Asking again from the same process is not a second instance.
    os_window_setup(u"SkylineInstanceTest", u"instance test", false, false);
    EXPECT_EXIT(os_window_setup(u"SkylineInstanceTest", u"instance test", false, false), ::testing::ExitedWithCode(1),
                "");
    // Several instances allowed: the second one runs on.
    EXPECT_EXIT(
        {
            os_window_setup(u"SkylineInstanceTest", u"instance test", false, true);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

TEST_F(window_test, size_messages_carry_their_kind_and_height_and_key_up_the_alt_state)
{
    constexpr uint32_t k_usage_return = 40;
    os_inject_size(os_size_kind::restored, 480);
    os_inject_size(os_size_kind::maximized, -1);
    os_inject_size(os_size_kind::minimized, 0);
    os_inject_key(k_usage_return, false, false, true);
    os_inject_key(k_usage_return, false, false, false);
    pump_messages();
    std::vector<os_message> sizes;
    std::vector<os_message> ups;
    for (const os_message& m : g_seen) {
        if (m.kind == os_message_kind::size) {
            sizes.push_back(m);
        } else if (m.kind == os_message_kind::key_up) {
            ups.push_back(m);
        }
    }
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[0].size_kind, os_size_kind::restored);
    EXPECT_EQ(sizes[0].client_height, 480);
    EXPECT_EQ(sizes[1].size_kind, os_size_kind::maximized);
    EXPECT_EQ(sizes[1].client_height, 0);
    EXPECT_EQ(sizes[2].size_kind, os_size_kind::minimized);
    EXPECT_EQ(sizes[2].client_height, 0);
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_TRUE(ups[0].alt_down);
    EXPECT_FALSE(ups[1].alt_down);
}

TEST_F(window_test, window_is_centred_on_its_display_and_shown_again)
{
    int32_t sw = 0;
    int32_t sh = 0;
    ASSERT_TRUE(os_primary_screen_size(&sw, &sh));
    EXPECT_GT(sw, 0);
    EXPECT_GT(sh, 0);
    os_window_center_on_display(7);  // out of range: display 0
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(os_client_to_screen(&x, &y, 0, 0));
    EXPECT_EQ(x, sw > 854 ? (sw - 854) / 2 : 0);
    EXPECT_EQ(y, sh > 480 ? (sh - 480) / 2 : 0);
    os_window_show();
    EXPECT_FALSE(os_window_is_hidden());
}

TEST(window_box_test, recorded_boxes_are_counted_and_kept_not_shown)
{
    os_message_box_record_start(true);
    EXPECT_EQ(
        os_message_box("Graphics Error", "Failed to create graphics device", os_message_box_buttons::yes_no_cancel), 0);
    os_message_box_record last{};
    EXPECT_EQ(os_message_box_recorded(&last), 1);
    EXPECT_STREQ(last.title, "Graphics Error");
    EXPECT_STREQ(last.text, "Failed to create graphics device");
    EXPECT_EQ(last.buttons, os_message_box_buttons::yes_no_cancel);
    os_message_box_record_start(false);
    EXPECT_EQ(os_message_box_recorded(nullptr), 0);
}

}  // namespace
