// content_tool qpf pack / list, and compress.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content_tool/commands.h"
#include "content_write/compress_write.h"
#include "content_write/packfile_write.h"

namespace {

// The entry name of a source file: its file name.
std::string entry_name(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

int pack(int argc, char** argv)
{
    packfile_write_options options;
    int i = 0;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "-v5") == 0) {
            options.version = 5;
        } else if (std::strcmp(argv[i], "-v6") == 0) {
            options.version = 6;
        } else if (std::strcmp(argv[i], "-c") == 0) {
            options.compressed = true;
        } else if (std::strcmp(argv[i], "-d") == 0) {
            options.condensed = true;
        } else {
            std::fprintf(stderr, "qpf pack: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (argc - i < 1) {
        std::fprintf(stderr, "qpf pack: no output file\n");
        return 2;
    }
    const std::string out_path = argv[i++];
    std::vector<packfile_write_entry> entries;
    for (; i < argc; ++i) {
        packfile_write_entry e;
        e.name = entry_name(argv[i]);
        if (!read_file(argv[i], &e.data)) {
            std::fprintf(stderr, "qpf pack: cannot read %s\n", argv[i]);
            return 1;
        }
        entries.push_back(std::move(e));
    }
    std::vector<uint8_t> image;
    std::string error;
    if (!packfile_write(entries, options, &image, &error)) {
        std::fprintf(stderr, "qpf pack: %s\n", error.c_str());
        return 1;
    }
    if (!write_file(out_path, image)) {
        std::fprintf(stderr, "qpf pack: cannot write %s\n", out_path.c_str());
        return 1;
    }
    return 0;
}

int list(int argc, char** argv)
{
    if (argc != 1) {
        std::fprintf(stderr, "qpf list: one archive expected\n");
        return 2;
    }
    std::vector<uint8_t> image;
    if (!read_file(argv[0], &image)) {
        std::fprintf(stderr, "qpf list: cannot read %s\n", argv[0]);
        return 1;
    }
    packfile_list_result result;
    std::string error;
    if (!packfile_list(image.data(), image.size(), &result, &error)) {
        std::fprintf(stderr, "qpf list: %s: %s\n", argv[0], error.c_str());
        return 1;
    }
    std::printf("version %u, flags 0x%x, %zu entries\n", result.version, result.flags, result.entries.size());
    for (const packfile_list_entry& e : result.entries) {
        std::printf("%-64s %12" PRIu64 " %12" PRIu64 " %12" PRIu64 "\n", e.name.c_str(), e.size, e.stored_size,
                    e.offset);
    }
    return 0;
}

}  // namespace

int qpf_command(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "pack") == 0) {
        return pack(argc - 2, argv + 2);
    }
    if (argc >= 2 && std::strcmp(argv[1], "list") == 0) {
        return list(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "qpf: pack or list expected\n");
    return 2;
}

int compress_command(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "compress: <in> <out> expected\n");
        return 2;
    }
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    if (!read_file(argv[1], &in)) {
        std::fprintf(stderr, "compress: cannot read %s\n", argv[1]);
        return 1;
    }
    if (!compress_stream_write(in.data(), in.size(), &out) || !write_file(argv[2], out)) {
        std::fprintf(stderr, "compress: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
