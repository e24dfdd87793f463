#include "lib/jolib/util/console/console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool g_drop_shadow = false;
uint32_t g_probe_type = 0;
int32_t g_probe_int = 0;
float g_probe_float = 0.0f;
std::string g_probe_text;
int g_runs = 0;
std::vector<int> g_reads;

void drop_shadow_command()
{
    g_drop_shadow =
        console_bool_arg("Rl_drop_shadow_enabled", "rl_shadow_system::m_drop_shadow_enabled", g_drop_shadow);
}

// Reads one argument of any type and keeps what the reader saw.
void probe_command(console_command*)
{
    console_next_arg(CONSOLE_ARG_ANY | CONSOLE_ARG_NONE, true);
    g_probe_type = console_arg_type();
    g_probe_int = console_arg_int();
    g_probe_float = console_arg_float();
    g_probe_text = console_arg_text();
}

// Two required integers; a callback returns as soon as a read fails.
void two_ints_command(uint64_t* scratch)
{
    g_reads.clear();
    for (int i = 0; i < 2; ++i) {
        const bool ok = console_next_arg(CONSOLE_ARG_INT, false);
        g_reads.push_back(ok ? console_arg_int() : -1000);
    }
    *scratch = 1;
}

void count_runs()
{
    ++g_runs;
}

console_command g_drop_shadow_record;
console_command g_probe_record;
console_command g_two_ints_record;
console_command g_disabled_record;
console_command g_remote_safe_record;
console_command g_remote_unsafe_record;
constexpr uint32_t REGISTERED_BY_TESTS = 6;

class console_environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        console_init(nullptr);
        console_command_register(&g_drop_shadow_record, "Rl_drop_shadow_enabled",
                                 "Toggles rl_shadow_system::m_drop_shadow_enabled", 0, drop_shadow_command);
        console_command_register(&g_probe_record, "probe", "reads one argument", 4, probe_command);
        console_command_register(&g_two_ints_record, "two_ints", "reads two integers", 3, two_ints_command);
        console_command_register(&g_disabled_record, "disabled_cmd", "never runs", 1, count_runs);
        g_disabled_record.enabled = 0;
        console_command_register(&g_remote_safe_record, "remote_safe", "allowed from the partner", 2, count_runs);
        g_remote_safe_record.remote_allowed = 1;
        console_command_register(&g_remote_unsafe_record, "remote_unsafe", "local only", 2, count_runs);
    }
};
const auto* const g_console_environment = ::testing::AddGlobalTestEnvironment(new console_environment);

class console_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        console_print("%s", "");
        g_runs = 0;
    }
};

TEST_F(console_test, flag_command_lines)
{
    struct flag_case {
        bool before;
        const char* line;
        int result;
        bool after;
        const char* output;
    };
    const char* const usage =
        "Usage: Rl_drop_shadow_enabled [bool]\nSets/toggles rl_shadow_system::m_drop_shadow_enabled.\n";
    const flag_case cases[] = {
        {false, "? Rl_drop_shadow_enabled", 0, false, "Rl_drop_shadow_enabled is FALSE\n"},
        {true, "? rl_DROP_shadow_ENABLED", 0, true, "Rl_drop_shadow_enabled is TRUE\n"},
        {true, "help Rl_drop_shadow_enabled", 0, true, usage},
        {false, "MAN Rl_drop_shadow_enabled", 0, false, usage},
        {false, "Rl_drop_shadow_enabled ?", 0, false, usage},
        {false, "Rl_drop_shadow_enabled", 0, true, "Rl_drop_shadow_enabled is TRUE\n"},
        {true, "  Rl_drop_shadow_enabled\t", 0, false, "Rl_drop_shadow_enabled is FALSE\n"},
        {false, "Rl_drop_shadow_enabled on", 0, true, ""},
        {false, "Rl_drop_shadow_enabled 1", 0, true, ""},
        {false, "Rl_drop_shadow_enabled TRUE", 0, true, ""},
        {false, "Rl_drop_shadow_enabled 0x1F", 0, true, ""},
        {true, "Rl_drop_shadow_enabled off", 0, false, ""},
        {true, "Rl_drop_shadow_enabled 0", 0, false, ""},
        {true, "Rl_drop_shadow_enabled false", 0, false, ""},
        {false, "Rl_drop_shadow_enabled on extra  words", 0, true,
         "Ignoring the unused command line tail 'extra words'\n"},
        {false, "Rl_drop_shadow_enabled maybe", 0, false, usage},
        {false, "?", 0, false, ""},
        {false, "help", 0, false, ""},
        {false, "", -1, false, "Invalid keyword ''\n"},
        {false, " \t ", -1, false, "Invalid keyword ''\n"},
        {false, "12 Rl_drop_shadow_enabled", -1, false, "Unknown command '12'\n"},
        {false, "no_such_command on", -1, false, "Unknown command 'no_such_command'\n"},
        {false, "disabled_cmd", 0, false, "Skipping disabled command 'disabled_cmd'\n"},
    };
    for (const flag_case& c : cases) {
        SCOPED_TRACE(c.line);
        g_drop_shadow = c.before;
        console_print("%s", "");
        EXPECT_EQ(console_execute("%s", c.line), c.result);
        EXPECT_EQ(g_drop_shadow, c.after);
        EXPECT_STREQ(console_output(), c.output);
    }
    EXPECT_EQ(g_runs, 0);
}

TEST_F(console_test, arguments_are_typed_by_their_text)
{
    constexpr uint32_t T = CONSOLE_ARG_TEXT;
    struct arg_case {
        const char* arg;
        uint32_t type;
        int32_t int_value;
        float float_value;
        const char* text;
    };
    const arg_case cases[] = {
        {"0x1F", T | CONSOLE_ARG_HEX | CONSOLE_ARG_INT | CONSOLE_ARG_TRUE, 31, 31.0f, "0x1F"},
        {"-2.5", T | CONSOLE_ARG_FLOAT, 0, -2.5f, "-2.5"},
        {"12", T | CONSOLE_ARG_INT | CONSOLE_ARG_FLOAT | CONSOLE_ARG_TRUE, 12, 12.0f, "12"},
        {"-0", T | CONSOLE_ARG_INT | CONSOLE_ARG_FLOAT | CONSOLE_ARG_FALSE, 0, 0.0f, "-0"},
        {"On", T | CONSOLE_ARG_TRUE, 0, 0.0f, "On"},
        {"FALSE", T | CONSOLE_ARG_FALSE, 0, 0.0f, "FALSE"},
        {"+", T | CONSOLE_ARG_PLUS, 0, 0.0f, "+"},
        {"-", T | CONSOLE_ARG_MINUS, 0, 0.0f, "-"},
        {",", T | CONSOLE_ARG_COMMA, 0, 0.0f, ","},
        {"\"Two Words 12\"", T, 0, 0.0f, "Two Words 12"},
        {"\"unclosed", T, 0, 0.0f, "unclosed"},
        {"1.2.3", T, 0, 0.0f, "1.2.3"},
        {"99999999999", T | CONSOLE_ARG_FLOAT, 0, 99999999999.0f, "99999999999"},
        {"0xZZ", T, 0, 0.0f, "0xZZ"},
        {"Path\\to:x*", T, 0, 0.0f, "Path\\to:x*"},
        {"", CONSOLE_ARG_NONE, 0, 0.0f, ""},
    };
    for (const arg_case& c : cases) {
        SCOPED_TRACE(c.arg);
        EXPECT_EQ(console_execute("probe %s", c.arg), 0);
        EXPECT_EQ(g_probe_type, c.type);
        EXPECT_EQ(g_probe_int, c.int_value);
        EXPECT_FLOAT_EQ(g_probe_float, c.float_value);
        EXPECT_EQ(g_probe_text, c.text);
    }
}

TEST_F(console_test, a_required_argument_that_cannot_be_read_abandons_the_line)
{
    EXPECT_EQ(console_execute("two_ints 5 -7"), 0);
    EXPECT_EQ(g_reads, (std::vector<int>{5, -7}));

    EXPECT_EQ(console_execute("two_ints abc 7"), -1);
    EXPECT_STREQ(console_output(), "Error: 'abc' invalid type\n");
    EXPECT_EQ(g_reads, (std::vector<int>{-1000, -1000})) << "later reads fail too";

    console_print("%s", "");
    EXPECT_EQ(console_execute("two_ints 5"), -1);
    EXPECT_STREQ(console_output(), "") << "a line that simply ended prints nothing";

    // The next line starts clean.
    EXPECT_EQ(console_execute("two_ints 1 2"), 0);
    EXPECT_EQ(g_reads, (std::vector<int>{1, 2}));
}

TEST_F(console_test, lines_are_cut_to_255_characters_and_traced_on_request)
{
    const std::string long_arg(300, 'a');
    EXPECT_EQ(console_execute("probe %s", long_arg.c_str()), 0);
    EXPECT_EQ(g_probe_text, std::string(255 - 6, 'a'));

    EXPECT_EQ(console_execute("debug probe 12"), 0);
    EXPECT_STREQ(console_output(), "Found int32 number! 12\n");
}

TEST_F(console_test, remote_lines_run_only_allow_listed_commands_from_the_partner)
{
    struct remote_case {
        const char* line;
        bool from_partner;
        int result;
        int runs;
        const char* output;
    };
    const remote_case cases[] = {
        {"remote_safe", true, 0, 1, ""},
        {"REMOTE_SAFE", true, 0, 1, ""},
        {"remote_safe", false, -1, 0, "Unknown command 'remote_safe'\n"},
        {"remote_unsafe", true, -1, 0, "Unknown command 'remote_unsafe'\n"},
        {"help remote_unsafe", true, -1, 0, "Unknown command 'remote_unsafe'\n"},
        {"Rl_drop_shadow_enabled on", true, -1, 0, "Unknown command 'Rl_drop_shadow_enabled'\n"},
        {"%s%n%x", true, -1, 0, "Unknown command '%'\n"},
    };
    for (const remote_case& c : cases) {
        SCOPED_TRACE(c.line);
        g_runs = 0;
        g_drop_shadow = false;
        console_print("%s", "");
        EXPECT_EQ(console_execute_remote(c.line, c.from_partner), c.result);
        EXPECT_EQ(g_runs, c.runs);
        EXPECT_STREQ(console_output(), c.output);
        EXPECT_FALSE(g_drop_shadow);
    }
    // The same commands run from a local line whatever the allow-list says.
    EXPECT_EQ(console_execute("remote_unsafe"), 0);
    EXPECT_EQ(g_runs, 1);
}

TEST_F(console_test, a_second_registration_of_a_name_or_a_mismatched_callback_fails)
{
    console_command duplicate;
    console_command_register(&duplicate, "RL_DROP_SHADOW_ENABLED", "again", 0, count_runs);
    EXPECT_EQ(duplicate.callback.plain, nullptr);
    EXPECT_EQ(console_command_find("rl_drop_shadow_enabled"), &g_drop_shadow_record);

    console_command mismatched;
    console_command_register(&mismatched, "mismatched", "type 4 wants the record form", 4, count_runs);
    EXPECT_EQ(mismatched.callback.plain, nullptr);
    EXPECT_EQ(console_command_find("mismatched"), nullptr);
}

TEST(console_death_test, the_4097th_registration_fails)
{
    // Filling the table is for good, so it happens in a child process.
    EXPECT_EXIT(
        {
            static console_command records[CONSOLE_MAX_COMMANDS];
            static char names[CONSOLE_MAX_COMMANDS][16];
            uint32_t registered = 0;
            for (uint32_t i = 0; i < CONSOLE_MAX_COMMANDS; ++i) {
                std::snprintf(names[i], sizeof(names[i]), "fill_%u", i);
                console_command_register(&records[i], names[i], "", 0, count_runs);
                registered += records[i].callback.plain != nullptr ? 1 : 0;
            }
            const bool full_at_limit = registered == CONSOLE_MAX_COMMANDS - REGISTERED_BY_TESTS;
            const console_command& refused = records[registered];
            const bool refused_cleanly =
                refused.callback.plain == nullptr && console_command_find(refused.name) == nullptr;
            const bool still_found = console_command_find("fill_0") == &records[0] &&
                                     console_command_find(names[registered - 1]) == &records[registered - 1];
            std::_Exit(full_at_limit && refused_cleanly && still_found ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(console_init_test, keeps_a_copy_of_the_draw_record)
{
    console_draw_record draw;
    draw.screen_size = [](int32_t* width, int32_t* height) {
        *width = 1280;
        *height = 720;
    };
    console_init(&draw);
    draw.screen_size = [](int32_t* width, int32_t* height) { *width = *height = 1; };
    ASSERT_NE(console_get_draw_record(), nullptr);
    ASSERT_NE(console_get_draw_record()->screen_size, nullptr);
    int32_t width = 0;
    int32_t height = 0;
    console_get_draw_record()->screen_size(&width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    console_shutdown();
    EXPECT_EQ(console_execute("probe 3"), 0);
    EXPECT_EQ(g_probe_int, 3);
}

}  // namespace
