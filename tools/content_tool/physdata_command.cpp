// content_tool physdata: physics sample data (tree code blocks, collision
// blobs, static collision meshes, collision files, parking-body blobs and
// zone constraint blocks) from a readable description; the grammar is in
// physdata/physdata_text.h.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "content_tool/commands.h"
#include "content_write/packfile_write.h"
#include "physdata/physdata_text.h"

int physdata_command(int argc, char** argv)
{
    // physdata <description> <output folder>
    if (argc != 3) {
        std::fprintf(stderr, "usage: physdata <description> <output folder>\n");
        return 2;
    }
    std::vector<uint8_t> text;
    if (!read_file(argv[1], &text)) {
        std::fprintf(stderr, "physdata: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<physdata_text_file> files;
    std::string error;
    if (!physdata_from_text(std::string(text.begin(), text.end()), files, error)) {
        std::fprintf(stderr, "physdata: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::filesystem::path const root(argv[2]);
    for (const physdata_text_file& f : files) {
        std::filesystem::path const path = root / f.name;
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (!write_file(path.string(), f.bytes)) {
            std::fprintf(stderr, "physdata: cannot write %s\n", path.string().c_str());
            return 1;
        }
    }
    return 0;
}
