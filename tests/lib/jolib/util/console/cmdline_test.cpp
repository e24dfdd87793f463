#include "lib/jolib/util/console/cmdline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/jolib/util/console/program_options.h"

namespace {

std::vector<std::string> values_of(const cmdline_option& option)
{
    std::vector<std::string> out;
    for (uint32_t n = 0; const char* v = cmdline_option_value(&option, n); ++n) {
        out.emplace_back(v);
    }
    return out;
}

// The program's options are pending only until the first parse of the
// process, so they are parsed once here, before any test, with a launcher's
// line; the tests below see what that parse left.
struct program_parse_snapshot {
    bool result = false;
    uint32_t flags[PROGRAM_OPTION_COUNT] = {};
    std::vector<std::string> values[PROGRAM_OPTION_COUNT];
};
program_parse_snapshot g_program_parse;

class program_options_environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_program_parse.result = cmdline_parse(
            "\"/opt/game dir/game\" -aa -aa4x -logasserts asserts.txt -quitonassert -cubemap_capture "
            "+connect_lobby 109775241 -AUTH_LOGIN player -AUTH_PASSWORD hunter2 -AUTH_TYPE launcher "
            "-dadidariro de_DE -fullscreen -memlogging -720P -1080p -480p -640p -autogamestarts "
            "-debugshaders -nvhdr -packfiles -patch -renderdoc -vdir_also -vdir_lua -widescreen "
            "-localize_language=English",
            true, true);
        for (uint32_t i = 0; i < PROGRAM_OPTION_COUNT; ++i) {
            g_program_parse.flags[i] = program_options[i]->flags;
            g_program_parse.values[i] = values_of(*program_options[i]);
        }
        cmdline_cleanup();
    }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new program_options_environment);

TEST(program_options, a_launcher_line_sets_all_26_options)
{
    EXPECT_TRUE(g_program_parse.result);
    for (uint32_t i = 0; i < PROGRAM_OPTION_COUNT; ++i) {
        EXPECT_TRUE(g_program_parse.flags[i] & CMDLINE_PRESENT) << program_options[i]->name;
    }
    using v = std::vector<std::string>;
    EXPECT_EQ(g_program_parse.values[2], v{"asserts.txt"});
    EXPECT_EQ(g_program_parse.values[5], v{"109775241"});
    EXPECT_EQ(g_program_parse.values[6], v{"player"});
    EXPECT_EQ(g_program_parse.values[7], v{"hunter2"});
    EXPECT_EQ(g_program_parse.values[8], v{"launcher"});
    EXPECT_EQ(g_program_parse.values[9], v{"de_DE"});
    EXPECT_EQ(g_program_parse.values[25], v{"English"});
    EXPECT_EQ(g_program_parse.values[0], v{});
}

class cmdline_test : public ::testing::Test {
protected:
    void SetUp() override { cmdline_cleanup(); }
    void TearDown() override { cmdline_cleanup(); }
};

struct single_option_case {
    const char* line;
    uint32_t flags;
    bool result;
    bool present;
    std::vector<std::string> values;
};

// One option named "-opt" and one "-fullscreen", parsed with validation.
TEST_F(cmdline_test, single_option_table)
{
    const single_option_case cases[] = {
        {"-OPT", 0, true, true, {}},
        {"-opt=English", CMDLINE_TAKES_VALUE, true, true, {"English"}},
        {"-opt   English", CMDLINE_TAKES_VALUE, true, true, {"English"}},
        {"-opt a,b", CMDLINE_TAKES_VALUE, true, true, {"a", "b"}},
        {"-opt \"a,b\",c", CMDLINE_TAKES_VALUE, true, true, {"\"a,b\"", "c"}},
        {"-opt a\\,b", CMDLINE_TAKES_VALUE, true, true, {"a\\,b"}},
        {"-opt a,,b,", CMDLINE_TAKES_VALUE, true, true, {"a", "b"}},
        {"-opt ,,", CMDLINE_TAKES_VALUE, false, false, {}},
        {"-opt \"two  words\" -fullscreen", CMDLINE_TAKES_VALUE, true, true, {"\"two words\""}},
        {"-opt \"a=b\"", CMDLINE_TAKES_VALUE, true, true, {"\"a b\""}},
        {"-opt \"never closed", CMDLINE_TAKES_VALUE, true, true, {"\"never closed"}},
        {"-opt", CMDLINE_TAKES_VALUE, false, false, {}},
        {"-opt -5", CMDLINE_TAKES_VALUE | CMDLINE_KIND_INTEGER, false, false, {}},
        {"-opt 12", CMDLINE_TAKES_VALUE | CMDLINE_KIND_INTEGER, true, true, {"12"}},
        {"-opt 12,x", CMDLINE_TAKES_VALUE | CMDLINE_KIND_INTEGER, false, false, {"12", "x"}},
        {"-opt 2.5e1", CMDLINE_TAKES_VALUE | CMDLINE_KIND_FLOAT, true, true, {"2.5e1"}},
        {"-opt 2.5f", CMDLINE_TAKES_VALUE | CMDLINE_KIND_FLOAT, false, false, {"2.5f"}},
        {"-opt TRUE,0", CMDLINE_TAKES_VALUE | CMDLINE_KIND_BOOL, true, true, {"TRUE", "0"}},
        {"-opt yes", CMDLINE_TAKES_VALUE | CMDLINE_KIND_BOOL, false, false, {"yes"}},
        {"", CMDLINE_REQUIRED, false, false, {}},
        {"-opt a -opt b", CMDLINE_TAKES_VALUE, false, false, {"a", "b"}},
        {"-opt -unknown", 0, false, true, {}},
        {"-opt - ", 0, false, true, {}},
    };
    for (const single_option_case& c : cases) {
        SCOPED_TRACE(c.line);
        {
            cmdline_option opt("-opt", c.flags);
            cmdline_option fullscreen("-fullscreen", 0);
            EXPECT_EQ(cmdline_parse(c.line, true, false), c.result);
            EXPECT_EQ((opt.flags & CMDLINE_PRESENT) != 0, c.present);
            EXPECT_EQ(values_of(opt), c.values);
            EXPECT_EQ((fullscreen.flags & CMDLINE_PRESENT) != 0, std::strstr(c.line, "-fullscreen") != nullptr);
        }
        cmdline_cleanup();
    }
}

TEST_F(cmdline_test, a_missing_value_fails_the_parse_but_the_next_option_is_found)
{
    cmdline_option type("-AUTH_TYPE", CMDLINE_TAKES_VALUE | CMDLINE_REQUIRED);
    cmdline_option fullscreen("-fullscreen", 0);
    EXPECT_FALSE(cmdline_parse("game -AUTH_TYPE -fullscreen", true, true));
    EXPECT_TRUE(type.flags & CMDLINE_SEEN);
    EXPECT_FALSE(type.flags & CMDLINE_PRESENT);
    EXPECT_EQ(type.values, nullptr);
    EXPECT_TRUE(fullscreen.flags & CMDLINE_PRESENT);
}

TEST_F(cmdline_test, repeats_keep_their_values_in_order_and_only_validation_rejects_them)
{
    cmdline_option opt("-opt", CMDLINE_TAKES_VALUE);
    EXPECT_TRUE(cmdline_parse("-opt a -OPT b,c", false, false));
    EXPECT_EQ(values_of(opt), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(opt.flags & (CMDLINE_REPEATED | CMDLINE_SEEN | CMDLINE_PRESENT),
              CMDLINE_REPEATED | CMDLINE_SEEN | CMDLINE_PRESENT);
}

TEST_F(cmdline_test, of_two_options_with_one_name_the_earlier_loses_presence)
{
    cmdline_option first("-dup", 0);
    cmdline_option second("-DUP", 0);
    EXPECT_FALSE(cmdline_parse("-dup", true, false));
    EXPECT_FALSE(first.flags & CMDLINE_PRESENT);
    EXPECT_TRUE(second.flags & CMDLINE_PRESENT);
}

TEST_F(cmdline_test, loose_arguments_go_to_the_collector_and_the_51st_is_dropped)
{
    cmdline_option loose("", 0);
    cmdline_option opt("-opt", CMDLINE_TAKES_VALUE);
    EXPECT_TRUE(loose.flags & CMDLINE_COLLECTOR);
    std::string line = "\"C:/Program Files/game.exe\" -opt v";
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) {
        line += " a" + std::to_string(i);
        if (i < 48) {  // two of the 50 entries are "-opt" and "v"
            expected.push_back("a" + std::to_string(i));
        }
    }
    EXPECT_TRUE(cmdline_parse(line.c_str(), true, true));
    EXPECT_EQ(values_of(loose), expected);
    EXPECT_EQ(loose.flags & 0x070u, 0x070u);
    EXPECT_EQ(values_of(opt), std::vector<std::string>{"v"});
}

TEST_F(cmdline_test, a_line_of_1024_characters_leaves_every_option_absent)
{
    for (const size_t length : {size_t{1023}, size_t{1024}}) {
        cmdline_option opt("-opt", 0);
        std::string line = "-opt ";
        line.resize(length, 'x');
        EXPECT_EQ(cmdline_parse(line.c_str(), false, false), length == 1023) << length;
        EXPECT_EQ((opt.flags & CMDLINE_PRESENT) != 0, length == 1023) << length;
        cmdline_cleanup();
    }
}

TEST_F(cmdline_test, values_that_no_longer_fit_the_pool_are_dropped)
{
    cmdline_option opt("-opt", CMDLINE_TAKES_VALUE);
    cmdline_option other("-other", CMDLINE_TAKES_VALUE);
    // The arguments take about 1,000 of the pool's 1,024 bytes: the long
    // value's copy cannot follow, the short one's can.
    const std::string line = "-opt " + std::string(500, 'v') + " -other " + std::string(490, 'w');
    EXPECT_FALSE(cmdline_parse(line.c_str(), true, false));
    EXPECT_EQ(opt.values, nullptr);
    EXPECT_EQ(other.values, nullptr);
    EXPECT_FALSE(opt.flags & CMDLINE_PRESENT);

    cmdline_cleanup();
    cmdline_option small("-small", CMDLINE_TAKES_VALUE);
    const std::string fits = "-small s " + std::string(1000, 'x');
    EXPECT_TRUE(cmdline_parse(fits.c_str(), false, false));
    EXPECT_EQ(values_of(small), std::vector<std::string>{"s"});
}

TEST_F(cmdline_test, cleanup_forgets_values_and_lets_the_pool_be_used_again)
{
    // Each line needs over half of the pool: only a released pool takes the
    // next one.
    for (char fill = 'a'; fill < 'd'; ++fill) {
        cmdline_option opt("-opt", CMDLINE_TAKES_VALUE);
        const std::string value(300, fill);
        EXPECT_TRUE(cmdline_parse(("-opt " + value).c_str(), true, false));
        EXPECT_EQ(values_of(opt), std::vector<std::string>{value});
        cmdline_cleanup();
        EXPECT_EQ(opt.values, nullptr);
        EXPECT_TRUE(opt.flags & CMDLINE_SEEN);
    }
}

// The password may come on the command line, where '=' and ',' split it,
// or whole from the environment.
TEST_F(cmdline_test, the_password_from_the_environment_wins_and_is_never_split)
{
    const char* const secret = "p=ss,w \"rd\"";
    cmdline_option password(CMDLINE_AUTH_PASSWORD_NAME, CMDLINE_TAKES_VALUE | CMDLINE_REQUIRED);
    EXPECT_TRUE(cmdline_parse("game -AUTH_PASSWORD fromline", true, true, secret));
    EXPECT_EQ(values_of(password), std::vector<std::string>{secret});
    EXPECT_TRUE(password.flags & CMDLINE_PRESENT);

    cmdline_cleanup();
    cmdline_option required(CMDLINE_AUTH_PASSWORD_NAME, CMDLINE_TAKES_VALUE | CMDLINE_REQUIRED);
    EXPECT_TRUE(cmdline_parse("game", true, true, secret)) << "the environment satisfies a required option";
    EXPECT_EQ(values_of(required), std::vector<std::string>{secret});
}

TEST_F(cmdline_test, a_password_on_the_command_line_arrives_cut_at_equals_and_commas)
{
    struct damage_case {
        const char* line;
        std::vector<std::string> values;
        std::vector<std::string> loose;
    };
    const damage_case cases[] = {
        {"-AUTH_PASSWORD ab=cd", {"ab"}, {"cd"}},        {"-AUTH_PASSWORD ab,cd", {"ab", "cd"}, {}},
        {"-AUTH_PASSWORD \"ab=cd\"", {"\"ab cd\""}, {}}, {"-AUTH_PASSWORD \"ab,cd\"", {"\"ab,cd\""}, {}},
        {"-AUTH_PASSWORD ab\\,cd", {"ab\\,cd"}, {}},
    };
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.line);
        {
            cmdline_option password(CMDLINE_AUTH_PASSWORD_NAME, CMDLINE_TAKES_VALUE);
            cmdline_option loose("", 0);
            cmdline_parse(c.line, true, false);
            EXPECT_EQ(values_of(password), c.values);
            EXPECT_EQ(values_of(loose), c.loose);
        }
        cmdline_cleanup();
    }
}

TEST_F(cmdline_test, wiping_a_value_zeroes_its_bytes)
{
    cmdline_option password(CMDLINE_AUTH_PASSWORD_NAME, CMDLINE_TAKES_VALUE);
    ASSERT_TRUE(cmdline_parse("-AUTH_PASSWORD abc,def", true, false));
    const char* const bytes = password.values;
    ASSERT_NE(bytes, nullptr);
    cmdline_option_wipe(&password);
    EXPECT_EQ(password.values, nullptr);
    EXPECT_EQ(cmdline_option_value(&password, 0), nullptr);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(bytes[i], '\0') << i;
    }
}

TEST_F(cmdline_test, the_process_entry_takes_the_environment_and_masks_argv)
{
    cmdline_option password(CMDLINE_AUTH_PASSWORD_NAME, CMDLINE_TAKES_VALUE | CMDLINE_REQUIRED);
    cmdline_option login("-AUTH_LOGIN", CMDLINE_TAKES_VALUE);
    cmdline_option language("-localize_language", CMDLINE_TAKES_VALUE);
    char arg0[] = "/opt/game";
    char arg1[] = "-AUTH_PASSWORD";
    char arg2[] = "on_the_line";
    char arg3[] = "-auth_password=joined";
    char arg4[] = "-AUTH_LOGIN";
    char arg5[] = "two words";
    char arg6[] = "-localize_language";
    char arg7[] = "English";
    char* argv[] = {arg0, arg1, arg2, arg3, arg4, arg5, arg6, arg7};

    ASSERT_EQ(setenv(CMDLINE_AUTH_PASSWORD_ENV, "from,env=x", 1), 0);
    cmdline_parse_process(8, argv);
    EXPECT_EQ(values_of(password), std::vector<std::string>{"from,env=x"});
    EXPECT_EQ(std::getenv(CMDLINE_AUTH_PASSWORD_ENV), nullptr);
    EXPECT_EQ(values_of(login), std::vector<std::string>{"\"two words\""});
    EXPECT_EQ(values_of(language), std::vector<std::string>{"English"});
    EXPECT_EQ(std::string(arg2, sizeof(arg2)), std::string(sizeof(arg2), '\0'));
    EXPECT_STREQ(arg3, "-auth_password=");
    EXPECT_STREQ(arg7, "English");

    // Without the variable the command line's value is used.
    cmdline_cleanup();
    cmdline_option again(CMDLINE_AUTH_PASSWORD_NAME, CMDLINE_TAKES_VALUE);
    char b0[] = "game";
    char b1[] = "-AUTH_PASSWORD";
    char b2[] = "plain";
    char* argv2[] = {b0, b1, b2};
    EXPECT_TRUE(cmdline_parse_process(3, argv2));
    EXPECT_EQ(values_of(again), std::vector<std::string>{"plain"});
}

TEST_F(cmdline_test, a_joined_argv_over_the_limit_leaves_every_option_absent)
{
    cmdline_option fullscreen("-fullscreen", 0);
    std::string long_arg(1100, 'x');
    char arg0[] = "game";
    char arg1[] = "-fullscreen";
    char* argv[] = {arg0, arg1, long_arg.data()};
    EXPECT_FALSE(cmdline_parse_process(3, argv));
    EXPECT_FALSE(fullscreen.flags & CMDLINE_PRESENT);
}

}  // namespace
