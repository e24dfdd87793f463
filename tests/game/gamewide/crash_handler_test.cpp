#include "game/gamewide/crash_handler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/gamewide/program_folders.h"

namespace {

enum class crash_test_program : uint8_t {
    none,      // nothing beside the stand-in executable
    dumper,    // the real report program
    faulting,  // a report program that faults the crashing process again
};

struct crash_test_outcome {
    bool exited = false;
    int status = -1;  // exit status, or the signal that ended the child
    std::string debug_output;
    std::vector<std::string> reports;
};

std::string crash_test_read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each case runs in a forked child whose executable stands in a temporary
// folder: the dumps folder is that folder's "dumps".
class crash_handler_test : public ::testing::Test {
protected:
    void SetUp() override
    {
#if defined(SKYLINE_TSAN)
        GTEST_SKIP() << "ThreadSanitizer keeps the fault signals to itself";
#endif
        char pattern[] = "/tmp/skyline-crash-game-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    template <typename Body>
    crash_test_outcome run(crash_test_program program, Body body, bool traced = false)
    {
        const std::string beside = folder + "/crashdumper";
        if (program == crash_test_program::dumper) {
            std::filesystem::create_symlink(SKYLINE_CRASHDUMPER, beside);
        } else if (program == crash_test_program::faulting) {
            std::ofstream(beside) << "#!/bin/sh\nkill -SEGV $PPID\nexit 0\n";
            chmod(beside.c_str(), 0700);
        }
        const std::string debug_path = folder + "/debug.txt";
        const pid_t child = fork();
        if (child == 0) {
            const int debug = open(debug_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            dup2(debug, STDERR_FILENO);
            // The sanitizers' own fault handling off: the game's handler is
            // to see the fault, and a pass-on to reach the system's action.
            for (const int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT}) {
                signal(signal_number, SIG_DFL);
            }
            program_folders_init_from((folder + "/skyline").c_str());
            crash_handler_install();
            body();
            _exit(0);
        }
        crash_test_outcome outcome;
        if (child < 0) {
            ADD_FAILURE() << "fork failed";
            return outcome;
        }
        if (traced) {
            EXPECT_EQ(ptrace(PTRACE_SEIZE, child, nullptr, nullptr), 0) << std::strerror(errno);
        }
        child_pid = child;
        // A hang is a failure, not a stuck test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int status = 0;
        for (;;) {
            const pid_t ended = waitpid(child, &status, WNOHANG);
            if (ended == child && WIFSTOPPED(status)) {
                ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(uintptr_t(WSTOPSIG(status))));
                continue;
            }
            if (ended == child) {
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                ADD_FAILURE() << "the crashing child did not end";
                return outcome;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        outcome.exited = WIFEXITED(status);
        outcome.status = outcome.exited ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
        outcome.debug_output = crash_test_read(debug_path);
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder + "/dumps", ignored)) {
            outcome.reports.push_back(crash_test_read(entry.path().string()));
        }
        return outcome;
    }

    std::string hex8(uint64_t value) const
    {
        char text[9];
        crash_format_hex8(static_cast<uint32_t>(value), text);
        return text;
    }

    std::string folder;
    pid_t child_pid = 0;
};

void crash_test_segv()
{
    volatile uintptr_t bad = 0x10;
    *reinterpret_cast<volatile int*>(bad) = 1;
}

TEST_F(crash_handler_test, a_fault_runs_the_report_program_with_seven_fields_and_ends_with_1)
{
    const crash_test_outcome outcome = run(crash_test_program::dumper, crash_test_segv);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 1);
    // The faulting thread is the child's main thread: its id is the
    // process id.
    const std::string expected = "\"" + folder + "/crashdumper\" " + hex8(child_pid) + " " + hex8(child_pid) +
                                 " 0x[0-9a-f]+ \"uncontrolled build\" \"" + folder + "/\" \"" + folder + "/dumps\"\n";
    EXPECT_TRUE(std::regex_search(outcome.debug_output, std::regex(expected))) << outcome.debug_output;
    struct stat dumps {};
    ASSERT_EQ(stat((folder + "/dumps").c_str(), &dumps), 0);
    EXPECT_EQ(dumps.st_mode & 0777, 0700u);
    ASSERT_EQ(outcome.reports.size(), 1u);
    const std::string& report = outcome.reports[0];
    EXPECT_NE(report.find("process " + hex8(child_pid)), std::string::npos) << report;
    EXPECT_NE(report.find("code 0xc0000005"), std::string::npos) << report;
    EXPECT_NE(report.find("signal 11 (SIGSEGV)"), std::string::npos) << report;
    EXPECT_NE(report.find("fault address 0x10\n"), std::string::npos) << report;
    EXPECT_NE(report.find("memory map"), std::string::npos) << report;
}

TEST_F(crash_handler_test, without_the_report_program_the_fault_still_ends_with_1)
{
    const crash_test_outcome outcome = run(crash_test_program::none, crash_test_segv);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.reports.empty());
    EXPECT_EQ(outcome.debug_output.find("crashdumper"), std::string::npos);
}

TEST_F(crash_handler_test, a_dump_request_writes_a_report_and_the_program_goes_on)
{
    const crash_test_outcome outcome = run(crash_test_program::dumper, [] {
        if (crash_dump_request()) {
            _exit(7);
        }
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 7);
    ASSERT_EQ(outcome.reports.size(), 1u);
    EXPECT_NE(outcome.reports[0].find("code 0x06000000"), std::string::npos) << outcome.reports[0];
}

TEST_F(crash_handler_test, a_failed_allocation_takes_the_fatal_path)
{
    const crash_test_outcome outcome = run(crash_test_program::dumper, [] {
        const std::new_handler handler = std::get_new_handler();
        if (handler != nullptr) {
            handler();
        }
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 1);
    ASSERT_EQ(outcome.reports.size(), 1u);
    EXPECT_NE(outcome.reports[0].find("code 0xebadf00d"), std::string::npos) << outcome.reports[0];
}

TEST_F(crash_handler_test, with_a_tracer_attached_the_fault_is_passed_on)
{
    const crash_test_outcome outcome = run(
        crash_test_program::dumper,
        [] {
            for (int i = 0; i < 5000 && !crash_debugger_attached(); ++i) {
                usleep(1000);
            }
            crash_test_segv();
        },
        true);
    EXPECT_FALSE(outcome.exited);
    EXPECT_EQ(outcome.status, SIGSEGV);
    EXPECT_TRUE(outcome.reports.empty());
}

TEST_F(crash_handler_test, a_second_fault_during_the_dump_is_passed_on)
{
    const crash_test_outcome outcome = run(crash_test_program::faulting, crash_test_segv);
    EXPECT_FALSE(outcome.exited);
    EXPECT_EQ(outcome.status, SIGSEGV);
}

TEST(crash_handler_table_test, codes_are_classified_as_the_table_gives)
{
    // Transcribed once from the code table.
    const struct {
        uint32_t code;
        crash_code_handling handling;
    } cases[] = {
        {0xC0000000u, crash_code_handling::fatal},
        {0xC0000005u, crash_code_handling::fatal},
        {0xDFFFFFFFu, crash_code_handling::fatal},
        {0xE0000000u, crash_code_handling::pass_on},
        {0xBFFFFFFFu, crash_code_handling::pass_on},
        {0x80000003u, crash_code_handling::fatal},
        {0x80000004u, crash_code_handling::pass_on},
        {0xEBADF00Du, crash_code_handling::fatal},
        {0x06000000u, crash_code_handling::dump_and_continue},
        {0u, crash_code_handling::pass_on},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crash_code_classify(c.code), c.handling) << std::hex << c.code;
    }
}

TEST(crash_handler_table_test, process_and_thread_ids_are_eight_lower_case_digits)
{
    char line[256];
    ASSERT_TRUE(crash_command_line_format(line, sizeof(line), 1234, 0x5a, nullptr));
    EXPECT_NE(std::strstr(line, "\" 000004d2 0000005a (nil) \"uncontrolled build\" \""), nullptr) << line;
    char short_line[8];
    EXPECT_FALSE(crash_command_line_format(short_line, sizeof(short_line), 1234, 0x5a, nullptr));
}

}  // namespace
