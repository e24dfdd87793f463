// Shared by the fuzz targets that read through the file layer: one content
// folder per process, the file layer's only search row, and a writer that
// puts each input there.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "lib/jolib/cfile/cfile.h"

// The folder `name` in the temporary folder, created on the first call with
// the file layer rooted at it (disk only); later calls give the same folder.
inline const std::filesystem::path& fuzz_content_folder(std::string_view name)
{
    static const std::filesystem::path dir = [name] {
        std::filesystem::path d = std::filesystem::temp_directory_path() / name;
        std::filesystem::create_directories(d);
        cfile_init(nullptr, nullptr);
        cfile_clear_search_paths();
        cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false);
        cfile_set_content_root(d.c_str());
        return d;
    }();
    return dir;
}

// Writes the bytes to `path`, replacing any such file.
inline void fuzz_write_file(const std::filesystem::path& path, const void* bytes, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}
