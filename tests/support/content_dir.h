// A fresh content folder per test: the file layer's only search row is the
// disk, rooted at a new temporary folder that is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "lib/jolib/cfile/cfile.h"

class content_dir_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cfile_init(nullptr, nullptr));
        cfile_clear_search_paths();
        ASSERT_TRUE(cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false));
        // Named after the running test, with a random tail so that parallel
        // runs of the same test never share a folder.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = std::filesystem::temp_directory_path() / ("skyline_" + std::string(info->test_suite_name()) + "_" +
                                                         info->name() + "_" + std::to_string(std::random_device{}()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        cfile_set_content_root(root.c_str());
    }

    void TearDown() override
    {
        cfile_set_content_root(nullptr);
        cfile_clear_search_paths();
        cfile_shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // Writes `name` (which may hold folders, created as needed) below the
    // root, replacing any file of that name.
    void write_file(const std::string& name, const void* bytes, size_t size) const
    {
        std::filesystem::create_directories((root / name).parent_path());
        std::ofstream out(root / name, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    }

    void write_file(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        write_file(name, bytes.data(), bytes.size());
    }

    void write_file(const std::string& name, std::string_view text) const
    {
        write_file(name, text.data(), text.size());
    }

    std::filesystem::path root;
};
