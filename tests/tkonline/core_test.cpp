#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "tkonline/core/dassert.h"
#include "tkonline/core/dresult.h"
#include "tkonline/memory/utilities/dbasicstring.h"
#include "tkonline_fixture.h"

using namespace tk::core;
using tk::utilities::DString;

TEST(tk_result, HelpersAndLevelNames)
{
    EXPECT_EQ(ResultFromBool(true).Code, 0);
    EXPECT_EQ(ResultFromBool(false).Code, -1);
    EXPECT_EQ(CombineResult(DResult(0), false).Code, 0);
    EXPECT_EQ(CombineResult(DResult(0), true).Code, -1);
    EXPECT_EQ(CombineResult(DResult(-985), false).Code, -1);
    EXPECT_TRUE(DResult(-977).IsFailure());

    EXPECT_STREQ(LogLevelName(0), "Debug");
    EXPECT_STREQ(LogLevelName(3), "Assert");
    EXPECT_STREQ(LogLevelName(4), "Unknown");
    EXPECT_STREQ(LogLevelName(255), "Unknown");
}

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct HandlerCall {
    int Calls = 0;
    std::string Expression, Function, File, Message;
    int Line = 0;
};
HandlerCall g_call;

int RecordingHandler(const char* expression, const char* function, const char* file, int line, const char* message)
{
    ++g_call.Calls;
    g_call.Expression = expression;
    g_call.Function = function;
    g_call.File = file;
    g_call.Line = line;
    g_call.Message = message;
    return 7;
}

}  // namespace

using tk_assert_death_test = tk_arena;

// With no handler a failed assertion writes exactly one line to standard
// output and ends the program.
TEST_F(tk_assert_death_test, DefaultPathWritesTheLineAndTerminates)
{
    const std::string path = ::testing::TempDir() + "tk_assert_stdout.txt";
    std::remove(path.c_str());
    EXPECT_DEATH(
        {
            if (std::freopen(path.c_str(), "w", stdout) == nullptr) {
                std::abort();
            }
            const DString text("ab");
            (void)text[3];
        },
        "");
    const std::string line = ReadFile(path);
    const std::regex expected(R"(\[Assert\] \[Application/Assert\] Assertion 'Index <= ArraySize' failed in )"
                              R"(tk::utilities::DArray<char>::operator \[\]\(\) function: Array Index out of range\. )"
                              R"(Location: tkonline/include/memory/utilities/darray\.h:[0-9]+\n)");
    EXPECT_TRUE(std::regex_match(line, expected)) << line;
}

TEST_F(tk_arena, InstalledHandlerIsCalledOnceAndNothingIsPrinted)
{
    g_call = HandlerCall();
    SetAssertHandler(&RecordingHandler);
    ::testing::internal::CaptureStdout();
    const int result =
        ReportAssertionFailure(AssertHandlerSlot(), "x > 0", "tk::Fn", "file.h", 12, "%s", "Invalid item");
    const DString text("ab");
    const char& beyond = text[3];
    const std::string printed = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(result, 7);
    EXPECT_EQ(g_call.Calls, 2);  // the direct report and the out-of-range index
    EXPECT_EQ(g_call.Expression, "Index <= ArraySize");
    EXPECT_EQ(g_call.Function, "tk::utilities::DArray<char>::operator []");
    EXPECT_EQ(g_call.File, "tkonline/include/memory/utilities/darray.h");
    EXPECT_EQ(g_call.Message, "Array Index out of range");
    EXPECT_GT(g_call.Line, 0);
    EXPECT_EQ(printed, "");
    // The access went on inside memory it may touch, not past the text.
    EXPECT_NE(&beyond, text.Data() + 3);
}

TEST(tk_log, LineIsPrefixedAndCutToTheBuffer)
{
    ::testing::internal::CaptureStdout();
    WriteLog(LogHandlerSlot(), "Net", LogLevel::Error, "code %d", 5);
    const std::string long_message(5000, 'x');
    WriteLog(LogHandlerSlot(), "Net", LogLevel::Info, "%s", long_message.c_str());
    const std::string printed = ::testing::internal::GetCapturedStdout();

    const std::string first = "[Error] [Net] code 5\n";
    ASSERT_GE(printed.size(), first.size());
    EXPECT_EQ(printed.substr(0, first.size()), first);
    const std::string second = printed.substr(first.size());
    EXPECT_EQ(second.size(), 2047u);  // 2,048 bytes with the terminator
    EXPECT_EQ(second.substr(0, 14), "[Info] [Net] x");
    EXPECT_EQ(second.back(), '\n');
}

namespace {
std::string g_logged;
void RecordingLog(const char* category, const char* message)
{
    g_logged = std::string(category) + "|" + message;
}
}  // namespace

TEST(tk_log, HandlerGetsTheMessageWithoutPrefix)
{
    SetLogHandler(&RecordingLog);
    ::testing::internal::CaptureStdout();
    WriteLog(LogHandlerSlot(), "Net", LogLevel::Error, "code %d", 5);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    SetLogHandler(nullptr);
    EXPECT_EQ(g_logged, "Net|code 5");
}
