// A fresh content folder for a benchmark program that reads files through
// the file layer: a new temporary folder (named after the program, with a
// random tail) whose disk is the layer's only search row, with the thread
// table set up for the layer's callers. The program removes it at its end.
#pragma once

#include <filesystem>
#include <random>
#include <string>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/threads/thread.h"

inline std::filesystem::path bench_content_dir(const char* program)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("skyline_" + std::string(program) + "_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    cfile_init(nullptr, nullptr);
    cfile_clear_search_paths();
    cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false);
    cfile_set_content_root(dir.c_str());
    thread_table_init(nullptr, nullptr);
    return dir;
}
