// The launcher's login values reach the online record from the command line
// or the environment, and the password leaves no trace in the process's
// visible command line or environment (a second process shows it).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/os/os.h"

namespace {

std::vector<std::string> login_probe_run(const std::vector<const char*>& arguments)
{
    std::vector<const char*> argv{SKYLINE_LOGIN_PROBE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(nullptr);
    std::vector<std::string> lines;
    os_child_process* const child = os_child_start(argv.data());
    if (child == nullptr) {
        return lines;
    }
    char line[256];
    while (os_child_read_line(child, line, sizeof(line), 30000) == 1) {
        lines.emplace_back(line);
    }
    os_child_wait(child, 30000);
    os_child_close(child);
    return lines;
}

TEST(multi_launcher_login_test, values_come_from_the_command_line_or_the_environment_and_leave_no_trace)
{
    const std::string too_long(256, 'x');
    const struct {
        const char* name;
        std::vector<const char*> arguments;
        const char* env_login;
        const char* env_password;
        const char* expect;
        const char* refused;
    } cases[] = {
        {"command line",
         {"-AUTH_LOGIN", "player-one", "-AUTH_PASSWORD", "canary-pw", "-AUTH_TYPE", "exchangecode"},
         nullptr,
         nullptr,
         "player-one|canary-pw|exchangecode",
         "refused 0"},
        {"environment",
         {"-AUTH_TYPE", "developer"},
         "env-player",
         "canary-env",
         "env-player|canary-env|developer",
         "refused 0"},
        {"the option wins", {"-AUTH_PASSWORD=canary-line"}, nullptr, "canary-env", "|canary-line|", "refused 0"},
        {"too long", {}, nullptr, too_long.c_str(), "||", "refused 1"},
    };
    for (const auto& c : cases) {
        if (c.env_login != nullptr) {
            setenv("AUTH_LOGIN", c.env_login, 1);
        }
        if (c.env_password != nullptr) {
            setenv("AUTH_PASSWORD", c.env_password, 1);
        }
        setenv("LOGIN_PROBE_EXPECT", c.expect, 1);
        const std::vector<std::string> lines = login_probe_run(c.arguments);
        unsetenv("AUTH_LOGIN");
        unsetenv("AUTH_PASSWORD");
        unsetenv("LOGIN_PROBE_EXPECT");
        const std::vector<std::string> expected{"cmdline clean", "environment clean", "record as expected", c.refused};
        EXPECT_EQ(lines, expected) << c.name;
    }
}

}  // namespace
