// content_tool peg build: a peg of B8G8R8A8 bitmaps with mips from images;
// peg split: the same split for streaming into a resident peg and high-mip
// pairs.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content_tool/commands.h"
#include "content_write/peg_build.h"

namespace {

// The bitmap name of an image given without one: its file name with the
// extension the game's bitmap names carry, ".tga".
std::string default_name(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) {
        name.resize(dot);
    }
    return name + ".tga";
}

// The options and images of build and split: false, with the message
// printed, on a bad argument or image.
bool read_arguments(const char* verb, int argc, char** argv, int positional, std::string* gpu_path,
                    std::vector<std::string>* paths, std::vector<peg_build_input>* inputs)
{
    int i = 0;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "-g") == 0 && i + 1 < argc) {
            *gpu_path = argv[++i];
        } else {
            std::fprintf(stderr, "peg %s: unknown option %s\n", verb, argv[i]);
            return false;
        }
    }
    if (argc - i < positional) {
        std::fprintf(stderr, "peg %s: no output %s\n", verb, positional > 1 ? "file or folder" : "file");
        return false;
    }
    for (int k = 0; k < positional; ++k) {
        paths->push_back(argv[i++]);
    }
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        const std::string path = eq == std::string::npos ? arg : arg.substr(0, eq);
        peg_build_input input;
        input.name = eq == std::string::npos ? default_name(path) : arg.substr(eq + 1);
        std::string error;
        if (!image_read_file(path, &input.image, &error)) {
            std::fprintf(stderr, "peg %s: %s\n", verb, error.c_str());
            return false;
        }
        inputs->push_back(std::move(input));
    }
    return true;
}

int split(int argc, char** argv)
{
    std::string gpu_path;
    std::vector<std::string> paths;
    std::vector<peg_build_input> inputs;
    if (!read_arguments("split", argc, argv, 2, &gpu_path, &paths, &inputs)) {
        return 2;
    }
    std::string error;
    if (!peg_build_split(inputs, paths[0], gpu_path, paths[1], &error)) {
        std::fprintf(stderr, "peg split: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int build(int argc, char** argv)
{
    std::string gpu_path;
    std::vector<std::string> paths;
    std::vector<peg_build_input> inputs;
    if (!read_arguments("build", argc, argv, 1, &gpu_path, &paths, &inputs)) {
        return 2;
    }
    std::string error;
    if (!peg_build(inputs, paths[0], gpu_path, &error)) {
        std::fprintf(stderr, "peg build: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int peg_command(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "build") == 0) {
        return build(argc - 2, argv + 2);
    }
    if (argc >= 2 && std::strcmp(argv[1], "split") == 0) {
        return split(argc - 2, argv + 2);
    }
    std::fprintf(stderr,
                 "usage: peg build [-g <out.gpeg_pc>] <out.cpeg_pc> <image.tga|image.ppm>[=<bitmap name>]...\n"
                 "       peg split [-g <out.gpeg_pc>] <out.cpeg_pc> <pair folder> <image>[=<bitmap name>]...\n");
    return 2;
}
