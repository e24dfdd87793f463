// A font built from its glyph grid source into a temporary content folder
// and registered with the bitmap manager (started here on `pool`), as the
// game does: for benchmark programs that draw text.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "content_write/vf3_write.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/font/font.h"
#include "lib/jolib/util/memory/mempool.h"

// The font's index, or -1 with a message.
inline int32_t bench_register_font(const char* source_path, mempool* pool)
{
    std::ifstream in(source_path);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    vf3_source parsed;
    vf3_built built;
    std::string error;
    if (!vf3_parse_source(source, &parsed, &error) || !vf3_build(parsed, &built, &error)) {
        std::fprintf(stderr, "%s: %s\n", source_path, error.c_str());
        return -1;
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("skyline_bench_font_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const auto put = [&dir](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    put(built.font_file, built.font);
    put(built.texture_cpu_file, built.texture.cpu);
    put(built.texture_gpu_file, built.texture.gpu);
    cfile_init(nullptr, nullptr);
    cfile_clear_search_paths();
    cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false);
    cfile_set_content_root(dir.c_str());
    const int32_t index =
        bmpman_init(nullptr, nullptr, pool, 64, nullptr) ? font_register(parsed.name.c_str(), pool, -1) : -1;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return index;
}
