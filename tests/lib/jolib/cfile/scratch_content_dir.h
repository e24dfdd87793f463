// A fresh content folder per test: the file layer's only search row is the
// disk, rooted at a new temporary folder that is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "lib/jolib/cfile/cfile.h"

class scratch_content_dir : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cfile_init(nullptr, nullptr));
        cfile_clear_search_paths();
        ASSERT_TRUE(cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false));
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

    void write_file(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream out(root / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path root;
};
