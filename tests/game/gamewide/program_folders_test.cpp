#include "game/gamewide/program_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

std::u16string program_folders_wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

TEST(program_folders_test, folders_come_from_the_executable_path)
{
    const std::string long_folder = "/" + std::string(PROGRAM_FOLDER_CAPACITY - 4, 'a') + "/";
    const struct {
        const char* name;
        bool has_path;  // false: the system could not say
        std::string path;
        std::string exe_folder;
        std::string dumps_folder;
    } cases[] = {
        {"slash", true, "/nonexistent/skyline/bin/skyline", "/nonexistent/skyline/bin/",
         "/nonexistent/skyline/bin/dumps"},
        {"backslash", true, "C:\\games\\skyline.exe", "C:\\games\\", "C:\\games\\dumps"},
        {"no path", false, "", "", "dumps"},
        {"no separator", true, "skyline", "", "dumps"},
        // The folder fits, the dumps folder beside it does not.
        {"dumps too long", true, long_folder + "skyline", long_folder, ""},
    };
    for (const auto& c : cases) {
        program_folders_init_from(c.has_path ? c.path.c_str() : nullptr);
        EXPECT_EQ(std::u16string(program_exe_folder()), program_folders_wide(c.exe_folder)) << c.name;
        EXPECT_EQ(std::u16string(program_dumps_folder()), program_folders_wide(c.dumps_folder)) << c.name;
    }
    EXPECT_EQ(wstring_printf(nullptr, 16, u"%s", u"x"), -1);
    char16_t four[4];
    EXPECT_EQ(wstring_printf(four, 4, u"%s", u"abcd"), -1);
    EXPECT_EQ(wstring_printf(four, 4, u"%s", u"abc"), 3);
}

TEST(program_folders_test, the_executable_folder_becomes_the_working_directory_and_none_leaves_it)
{
    const std::filesystem::path before = std::filesystem::current_path();
    char pattern[] = "/tmp/skyline-folders-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = std::filesystem::canonical(pattern).string();
    program_folders_init_from((folder + "/skyline").c_str());
    EXPECT_EQ(std::filesystem::current_path().string(), folder);
    program_folders_init_from(nullptr);
    EXPECT_EQ(std::filesystem::current_path().string(), folder);
    std::filesystem::current_path(before);
    std::filesystem::remove_all(folder);
}

}  // namespace
