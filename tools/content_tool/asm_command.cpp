// content_tool asm build: prepackaged container definitions (.asm_pc) and
// the packed data of their containers (.str2_pc) from a readable list.
//
// The list: one record per line, fields separated by '|', blank lines and
// lines starting with '#' skipped. Every type and allocator name must be one
// of the game's registered names (lib/jolib/stream2/stream2_type_names.inc).
//
//   container|<name>|<container type>|[packed][,reference_only]|[owner file]
//   prim|<file>|<prim type>|[allocator]|[group]|[gpu file]|[variant]|[optional]
//
// A prim's bytes are read from the content root: <file>, and <gpu file> when
// given (which marks the prim as having a gpu file). Each packed container's
// data is written beside the output as "<container>.str2_pc"; the reader
// seeks inside it, so it must be stored loose or in an uncompressed packfile.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "content_tool/commands.h"
#include "content_write/packfile_write.h"
#include "content_write/stream2_write.h"

namespace {

const std::set<std::string>& known_names(int kind)
{
    static const std::set<std::string> container_types = {
#define STREAM2_CONTAINER_TYPE(id, name) name,
#include "lib/jolib/stream2/stream2_type_names.inc"
    };
    static const std::set<std::string> prim_types = {
#define STREAM2_PRIM_TYPE(id, name) name,
#include "lib/jolib/stream2/stream2_type_names.inc"
    };
    static const std::set<std::string> allocators = {
#define STREAM2_ALLOCATOR_NAME(id, name) name,
#include "lib/jolib/stream2/stream2_type_names.inc"
    };
    return kind == 0 ? container_types : kind == 1 ? prim_types : allocators;
}

std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '|')) {
        fields.push_back(field);
    }
    if (!line.empty() && line.back() == '|') {
        fields.emplace_back();
    }
    return fields;
}

std::string field(const std::vector<std::string>& f, size_t i)
{
    return i < f.size() ? f[i] : std::string();
}

bool parse_list(const std::string& list_path, const std::filesystem::path& root,
                std::vector<stream2_write_container>* out, std::string* error)
{
    std::ifstream in(list_path);
    if (!in) {
        *error = "cannot read " + list_path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::string where = list_path + ":" + std::to_string(number) + ": ";
        const std::vector<std::string> f = split(line);
        if (f[0] == "container") {
            stream2_write_container c;
            c.name = field(f, 1);
            c.type = field(f, 2);
            const std::string options = field(f, 3);
            c.packed = options.find("packed") != std::string::npos;
            c.reference_only = options.find("reference_only") != std::string::npos;
            c.owner = field(f, 4);
            if (c.name.empty() || known_names(0).count(c.type) == 0) {
                *error = where + "unknown container type \"" + c.type + "\"";
                return false;
            }
            out->push_back(std::move(c));
            continue;
        }
        if (f[0] != "prim" || out->empty()) {
            *error = where + "expected a container or (after one) a prim line";
            return false;
        }
        stream2_write_prim p;
        p.name = field(f, 1);
        p.prim_type = field(f, 2);
        p.allocator = field(f, 3);
        const std::string group = field(f, 4);
        const std::string gpu_file = field(f, 5);
        p.variant = static_cast<uint8_t>(std::atoi(field(f, 6).c_str()));
        if (field(f, 7) == "optional") {
            p.flags |= 0x40;
        }
        p.group = group.empty() ? 255 : static_cast<uint8_t>(std::atoi(group.c_str()));
        if (known_names(1).count(p.prim_type) == 0) {
            *error = where + "unknown prim type \"" + p.prim_type + "\"";
            return false;
        }
        if (!p.allocator.empty() && known_names(2).count(p.allocator) == 0) {
            *error = where + "unknown allocator \"" + p.allocator + "\"";
            return false;
        }
        if (!read_file((root / p.name).string(), &p.cpu_data)) {
            *error = where + "cannot read " + (root / p.name).string();
            return false;
        }
        if (!gpu_file.empty()) {
            if (!read_file((root / gpu_file).string(), &p.gpu_data)) {
                *error = where + "cannot read " + (root / gpu_file).string();
                return false;
            }
            p.flags |= 0x04;
        }
        p.cpu_size = p.cpu_data.size();
        p.gpu_size = p.gpu_data.size();
        out->back().prims.push_back(std::move(p));
    }
    return true;
}

}  // namespace

int asm_command(int argc, char** argv)
{
    // asm build <out.asm_pc> <content root> <list>
    if (argc != 5 || std::strcmp(argv[1], "build") != 0) {
        std::fprintf(stderr,
                     "usage: asm build <out.asm_pc> <content root> <list>\n"
                     "  list lines: container|<name>|<type>|[packed][,reference_only]|[owner]\n"
                     "              prim|<file>|<prim type>|[allocator]|[group]|[gpu file]|[variant]|[optional]\n"
                     "  each packed container's <name>.str2_pc is written beside the output; store it\n"
                     "  loose or in an uncompressed packfile (the reader seeks inside it)\n");
        return 2;
    }
    std::vector<stream2_write_container> containers;
    std::string error;
    if (!parse_list(argv[4], argv[3], &containers, &error)) {
        std::fprintf(stderr, "asm build: %s\n", error.c_str());
        return 1;
    }
    stream2_write_output out;
    if (!stream2_write_asm(containers, &out, &error)) {
        std::fprintf(stderr, "asm build: %s\n", error.c_str());
        return 1;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[2]).parent_path();
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    if (!write_file(argv[2], out.asm_bytes)) {
        std::fprintf(stderr, "asm build: cannot write %s\n", argv[2]);
        return 1;
    }
    for (const auto& [name, bytes] : out.packed_files) {
        if (!write_file((folder / name).string(), bytes)) {
            std::fprintf(stderr, "asm build: cannot write %s\n", (folder / name).string().c_str());
            return 1;
        }
    }
    return 0;
}
