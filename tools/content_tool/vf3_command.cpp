// content_tool vf3 build: a font file and its glyph texture from a glyph
// grid source (see vf3_parse_source for the source's form).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content_tool/commands.h"
#include "content_write/packfile_write.h"
#include "content_write/vf3_write.h"

namespace {

int vf3_build(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "vf3 build: <source> <output folder> [<font name>] expected\n");
        return 2;
    }
    std::vector<uint8_t> text;
    if (!read_file(argv[0], &text)) {
        std::fprintf(stderr, "vf3 build: cannot read %s\n", argv[0]);
        return 1;
    }
    vf3_source source;
    std::string error;
    if (!vf3_parse_source(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), &source, &error)) {
        std::fprintf(stderr, "vf3 build: %s: %s\n", argv[0], error.c_str());
        return 1;
    }
    // Another font name over the same glyph grid (the texture keeps its own).
    if (argc == 3) {
        source.name = argv[2];
    }
    vf3_built built;
    if (!vf3_build(source, &built, &error)) {
        std::fprintf(stderr, "vf3 build: %s: %s\n", argv[0], error.c_str());
        return 1;
    }
    std::string folder = argv[1];
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    const struct {
        const std::string& name;
        const std::vector<uint8_t>& bytes;
    } files[] = {
        {built.font_file, built.font},
        {built.texture_cpu_file, built.texture.cpu},
        {built.texture_gpu_file, built.texture.gpu},
    };
    for (const auto& file : files) {
        if (!write_file(folder + file.name, file.bytes)) {
            std::fprintf(stderr, "vf3 build: cannot write %s%s\n", folder.c_str(), file.name.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int vf3_command(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "build") == 0) {
        return vf3_build(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "vf3: usage: vf3 build <source> <output folder> [<font name>]\n");
    return 2;
}
