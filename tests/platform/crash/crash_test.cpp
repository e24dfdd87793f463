#include "platform/crash/crash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct crash_layer_folder {
    std::string path;
    crash_layer_folder()
    {
        char pattern[] = "/tmp/skyline-crash-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            path = pattern;
        }
    }
    ~crash_layer_folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

TEST(crash_layer_test, hex_and_pointer_fields_print_as_the_c_library_prints_them)
{
    char hex[9];
    crash_format_hex8(1234, hex);
    EXPECT_STREQ(hex, "000004d2");
    crash_format_hex8(0xDEADBEEFu, hex);
    EXPECT_STREQ(hex, "deadbeef");

    int local = 0;
    for (const void* address : {static_cast<const void*>(nullptr), static_cast<const void*>(&local),
                                reinterpret_cast<const void*>(uintptr_t{0x10})}) {
        char ours[19];
        char theirs[32];
        crash_format_pointer(address, ours);
        std::snprintf(theirs, sizeof(theirs), "%p", address);
        EXPECT_STREQ(ours, theirs);
    }

    char line[8];
    size_t length = 0;
    EXPECT_TRUE(crash_append(line, sizeof(line), &length, "abc"));
    EXPECT_FALSE(crash_append(line, sizeof(line), &length, "defgh"));
    EXPECT_STREQ(line, "abcdefg");
}

TEST(crash_layer_test, no_tracer_is_seen_in_a_plain_run)
{
    EXPECT_FALSE(crash_debugger_attached());
}

// The report program gets an argument array, an empty environment and no
// descriptor of the crashing process beyond the standard three.
TEST(crash_layer_test, the_started_program_inherits_no_descriptor_and_no_environment)
{
    crash_layer_folder folder;
    ASSERT_FALSE(folder.path.empty());
    const int leaked = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(leaked, 3);
    ASSERT_EQ(setenv("SKYLINE_CRASH_CANARY", "secret", 1), 0);
    const std::string marker = folder.path + "/ran \"quoted\"";
    const std::string script = "if [ -e /proc/$$/fd/" + std::to_string(leaked) +
                               " ] || [ -n \"$SKYLINE_CRASH_CANARY\" ]; then exit 3; fi; : > \"$1\"";
    const char* const argv[] = {"/bin/sh", "-c", script.c_str(), "sh", marker.c_str(), nullptr};
    EXPECT_TRUE(crash_spawn_and_wait(argv));
    EXPECT_TRUE(std::filesystem::exists(marker));
    unsetenv("SKYLINE_CRASH_CANARY");
    close(leaked);
}

TEST(crash_layer_test, a_program_that_cannot_start_is_reported)
{
    const char* const relative[] = {"sh", "-c", "true", nullptr};
    EXPECT_FALSE(crash_spawn_and_wait(relative));
    const char* const missing[] = {"/nonexistent/crashdumper", nullptr};
    EXPECT_FALSE(crash_spawn_and_wait(missing));
    const char* const not_program[] = {"/etc/hostname", nullptr};
    EXPECT_FALSE(crash_spawn_and_wait(not_program));
    EXPECT_FALSE(crash_spawn_and_wait(nullptr));
}

// The report program reads only the process that started it.
TEST(crash_layer_test, the_report_program_refuses_a_process_that_did_not_start_it)
{
    crash_layer_folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string dumps = folder.path + "/dumps";
    char pid[9];
    crash_format_hex8(1, pid);  // init, never this test's child's parent
    const char* const argv[] = {SKYLINE_CRASHDUMPER,  pid, "00000001",    "0x1000",
                                "uncontrolled build", "/", dumps.c_str(), nullptr};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execv(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_FALSE(std::filesystem::exists(dumps));
}

}  // namespace
