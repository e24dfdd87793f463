#include "game/gamesave/savegame_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Every case gets its own data folder through XDG_DATA_HOME.
class savegame_files_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = std::filesystem::temp_directory_path() /
               ("skyline_saves_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(data);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        folder = data / SAVE_FOLDER_NAME;
    }
    void TearDown() override
    {
        savegame_set_write_hook(nullptr);
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(data);
    }

    void put(const std::string& name, const std::string& bytes) const
    {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    std::string get(const std::string& name) const
    {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path data;
    std::filesystem::path folder;
};

TEST_F(savegame_files_test, folder_is_made_private_under_the_data_folder)
{
    char path[SAVE_PATH_SIZE];
    ASSERT_TRUE(save_folder_path(path, sizeof path));
    EXPECT_EQ(std::filesystem::path(path), folder);
    save_folder_init();
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(savegame_files_test, reads_only_a_file_of_exactly_the_size_asked)
{
    char buffer[8] = {};
    EXPECT_FALSE(savegame_read_file("slot", buffer, 4));  // missing
    put("slot", "abcd");
    EXPECT_TRUE(savegame_read_file("slot", buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_FALSE(savegame_read_file("slot", buffer, 5));  // short
    EXPECT_FALSE(savegame_read_file("slot", buffer, 3));  // longer than asked
}

TEST_F(savegame_files_test, names_that_could_leave_the_folder_are_refused)
{
    put("inside", "1234");
    char buffer[4];
    for (const char* name : {"", "../inside", "..", "a/b", "/etc/passwd", "a\\b", "x..y"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(savegame_read_file(name, buffer, 4));
        EXPECT_FALSE(savegame_write_file(name, "abcd", 4));
    }
    EXPECT_FALSE(savegame_read_file(nullptr, buffer, 4));
    EXPECT_FALSE(std::filesystem::exists(data / "b"));
}

TEST_F(savegame_files_test, write_replaces_whole_and_private)
{
    put("slot", "old");
    ASSERT_TRUE(savegame_write_file("slot", "new bytes", 9));
    EXPECT_EQ(get("slot"), "new bytes");
    struct stat info {};
    ASSERT_EQ(::stat((folder / "slot").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Only the file is left: no temporary beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(savegame_files_test, a_write_stopped_before_the_rename_keeps_the_old_file)
{
    put("slot", "old");
    savegame_set_write_hook([](const char* temporary) {
        // The new bytes are complete on the disk at this point.
        std::ifstream in(temporary, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {}) != "new bytes";
    });
    EXPECT_FALSE(savegame_write_file("slot", "new bytes", 9));
    EXPECT_EQ(get("slot"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(savegame_files_test, rename_moves_within_the_folder_replacing)
{
    put("a", "first");
    put("b", "older copy");
    EXPECT_TRUE(savegame_rename_file("a", "b"));
    EXPECT_EQ(get("b"), "first");
    EXPECT_FALSE(savegame_file_exists("a"));
    EXPECT_TRUE(savegame_file_exists("b"));
    EXPECT_FALSE(savegame_rename_file("a", "b"));
    EXPECT_FALSE(savegame_rename_file("b", "../b"));
}

}  // namespace
