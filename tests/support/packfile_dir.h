// A fresh content folder whose file layer also searches packfile archives
// (those held in memory after loose files, those on disk ahead of them, as
// the game searches), and archives written into it by the project's writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "content_write/packfile_write.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/packfile.h"
#include "support/content_dir.h"

class packfile_dir_test : public content_dir_test {
protected:
    void SetUp() override
    {
        content_dir_test::SetUp();
        cfile_shutdown();
        packfile_settings settings;
        settings.pool_size = 1024 * 1024;
        settings.temp_pool_size = 1024 * 1024;
        ASSERT_TRUE(cfile_init(nullptr, &settings));
        cfile_clear_search_paths();
        ASSERT_TRUE(cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false));
        ASSERT_TRUE(cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_MEMORY, false));
        ASSERT_TRUE(cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_DISK, true));
        cfile_set_content_root(root.c_str());
    }

    // Writes the archive of `entries` as `name` (which may hold folders)
    // below the root.
    void write_archive(const std::string& name, const std::vector<packfile_write_entry>& entries,
                       const packfile_write_options& options = {}) const
    {
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(packfile_write(entries, options, &image, &error)) << error;
        write_file(name, image);
    }
};
