// content_tool vfh wrap and ac build.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content_tool/commands.h"
#include "content_write/ac_write.h"
#include "content_write/packfile_write.h"
#include "content_write/vfh_write.h"

int vfh_command(int argc, char** argv)
{
    // vfh wrap <out> <data file> [name]...
    if (argc < 4 || std::strcmp(argv[1], "wrap") != 0) {
        std::fprintf(stderr, "usage: vfh wrap <out> <data file> [dependency name]...\n");
        return 2;
    }
    std::vector<uint8_t> data;
    if (!read_file(argv[3], &data)) {
        std::fprintf(stderr, "vfh wrap: cannot read %s\n", argv[3]);
        return 1;
    }
    const std::vector<std::string> names(argv + 4, argv + argc);
    if (!write_file(argv[2], vfh_write(names, data))) {
        std::fprintf(stderr, "vfh wrap: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

int ac_command(int argc, char** argv)
{
    // ac build <out.ac_pc> <root> <file>...
    if (argc < 4 || std::strcmp(argv[1], "build") != 0) {
        std::fprintf(stderr, "usage: ac build <out.ac_pc> <content root> <file under the root>...\n");
        return 2;
    }
    std::vector<ac_write_entry> entries;
    std::string error;
    if (!ac_build(argv[3], std::vector<std::string>(argv + 4, argv + argc), &entries, &error)) {
        std::fprintf(stderr, "ac build: %s\n", error.c_str());
        return 1;
    }
    if (!write_file(argv[2], ac_write(entries))) {
        std::fprintf(stderr, "ac build: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
