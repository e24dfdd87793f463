// The host file layer: separators, case-insensitive lookups, positioned
// transfers and the time unit.
#include "platform/file/file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

class sys_file_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() / ("skyline_sysfile_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root / "Cache" / "Maps");
        std::ofstream(root / "Cache" / "Maps" / "City.ASM_PC") << "0123456789";
        sys_file_set_root(root.c_str());
    }
    void TearDown() override
    {
        sys_file_set_root(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::filesystem::path root;
};

TEST_F(sys_file_test, content_names_resolve_ignoring_case_and_separators)
{
    char out[512];
    for (const char* name : {"Cache/Maps/City.ASM_PC", "cache\\maps\\city.asm_pc", "CACHE/maps\\City.asm_pc"}) {
        ASSERT_TRUE(sys_file_resolve(name, out, sizeof(out), false)) << name;
        EXPECT_EQ(std::string(out), (root / "Cache" / "Maps" / "City.ASM_PC").string()) << name;
    }
    // A file to create keeps its own name inside the folder found.
    ASSERT_TRUE(sys_file_resolve("cache\\new.bin", out, sizeof(out), true));
    EXPECT_EQ(std::string(out), (root / "Cache" / "new.bin").string());
    EXPECT_FALSE(sys_file_resolve("cache/x", out, 8, false));
    EXPECT_STREQ(out, "");
}

TEST_F(sys_file_test, positioned_reads_and_writes)
{
    const int32_t fd = sys_file_open("cache/maps/city.asm_pc", SYS_FILE_READ);
    ASSERT_GE(fd, 0);
    char buf[8] = {};
    EXPECT_EQ(sys_file_read_at(fd, buf, 4, 6), 4);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(sys_file_read_at(fd, buf, 8, 8), 2);  // short at the end
    EXPECT_EQ(sys_file_read_at(fd, buf, 8, 100), 0);
    uint64_t size = 0;
    EXPECT_TRUE(sys_file_size(fd, &size));
    EXPECT_EQ(size, 10u);
    EXPECT_TRUE(sys_file_close(fd));

    const int32_t w = sys_file_open("cache/out.bin", SYS_FILE_WRITE);
    ASSERT_GE(w, 0);
    EXPECT_EQ(sys_file_write_at(w, "abc", 3, 5), 3);
    EXPECT_TRUE(sys_file_close(w));
    sys_file_info info;
    ASSERT_TRUE(sys_file_stat("CACHE/OUT.BIN", &info));
    EXPECT_EQ(info.size, 8u);
    EXPECT_FALSE(info.is_directory);
    EXPECT_LT(sys_file_open("cache", SYS_FILE_READ), 0);  // folders are not files
    EXPECT_LT(sys_file_open("missing.bin", SYS_FILE_READ), 0);
    EXPECT_TRUE(sys_file_remove("cache/out.bin"));
    EXPECT_FALSE(sys_file_stat("cache/out.bin", nullptr));
}

TEST_F(sys_file_test, times_are_ticks_since_1601)
{
    sys_file_info info;
    ASSERT_TRUE(sys_file_stat("cache/maps/city.asm_pc", &info));
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const uint64_t ticks =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100) +
        SYS_FILE_TIME_UNIX_EPOCH;
    EXPECT_LE(info.write_time, ticks + 10'000'000);
    EXPECT_GE(info.write_time + 600ull * 10'000'000, ticks);
    EXPECT_TRUE(sys_file_make_directory("cache/new_dir"));
    EXPECT_TRUE(sys_file_make_directory("CACHE/new_dir"));
}

}  // namespace
