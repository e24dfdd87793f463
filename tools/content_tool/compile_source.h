// The shape of the compiler commands ("rigc", "animc"): read every item of a
// readable source, write each as its own file into an output folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "content_write/packfile_write.h"

template <class Item>
int compile_source(const char* tool, int argc, char** argv,
                   bool (*parse)(const std::string&, std::vector<Item>*, std::string*),
                   bool (*write)(const Item&, std::vector<uint8_t>*, std::string*),
                   std::string (*file_name)(const Item&))
{
    // <tool> <source> <output folder>
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <source> <output folder>\n", tool);
        return 2;
    }
    std::vector<Item> items;
    std::string error;
    if (!parse(argv[1], &items, &error)) {
        std::fprintf(stderr, "%s: %s: %s\n", tool, argv[1], error.c_str());
        return 1;
    }
    std::filesystem::path const root(argv[2]);
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    for (const Item& item : items) {
        std::vector<uint8_t> bytes;
        if (!write(item, &bytes, &error)) {
            std::fprintf(stderr, "%s: %s: %s\n", tool, argv[1], error.c_str());
            return 1;
        }
        std::filesystem::path const path = root / file_name(item);
        if (!write_file(path.string(), bytes)) {
            std::fprintf(stderr, "%s: cannot write %s\n", tool, path.string().c_str());
            return 1;
        }
    }
    return 0;
}
