// content_tool rigc: rig blocks (.rig_pc) from a readable source; the
// grammar is in rigc/rigc.h.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "content_tool/commands.h"
#include "content_write/packfile_write.h"
#include "rigc/rigc.h"

int rigc_command(int argc, char** argv)
{
    // rigc <source> <output folder>
    if (argc != 3) {
        std::fprintf(stderr, "usage: rigc <source> <output folder>\n");
        return 2;
    }
    std::vector<rigc_rig> rigs;
    std::string error;
    if (!rigc_parse_file(argv[1], &rigs, &error)) {
        std::fprintf(stderr, "rigc: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::filesystem::path const root(argv[2]);
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    for (const rigc_rig& rig : rigs) {
        std::vector<uint8_t> block;
        if (!rigc_write(rig, &block, &error)) {
            std::fprintf(stderr, "rigc: %s: %s\n", argv[1], error.c_str());
            return 1;
        }
        std::filesystem::path const path = root / rigc_file_name(rig);
        if (!write_file(path.string(), block)) {
            std::fprintf(stderr, "rigc: cannot write %s\n", path.string().c_str());
            return 1;
        }
    }
    return 0;
}
