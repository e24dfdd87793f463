// content_tool shaders: technique files (".fxo_pc_dx11") and ubershader
// files (".ushade_pc") from manifests naming GLSL sources. One manifest per
// technique; every line is a keyword and its words ('#' starts a comment):
//
//   technique <file name>             the output, type suffix included
//   ubershader <name>                 or an ubershader "<name>.ushade_pc"
//   include <glsl file>               text put after the #version line of
//                                     every source (the shared header)
//   options <flags>                   option flags (technique)
//   texture <name> <slot>
//   constant <name> <first register> <rows> <columns>
//   constant2 <name> <first register> <rows> <columns>
//   param <name> <value>
//   pass <kind> [name=<pass name>] [vertex=<file>] [geometry=<file>] [pixel=<file>]
//   variant [defines=<A,B,...>] [vertex=<file>] [geometry=<file>] [pixel=<file>] [compute=<file>]
//
// Files are relative to the manifest's folder. Passes of a kind are written
// in manifest order (kind 12, the named passes, may have many); a program
// file named by several passes is written once. Each variant's defines
// become one "#define" line each after the #version line.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "content_tool/commands.h"
#include "content_write/shader_write.h"

namespace {

namespace fs = std::filesystem;

enum stage : uint32_t { k_vertex = 1, k_pixel = 2, k_geometry = 3, k_compute = 4 };

struct manifest {
    fs::path folder;
    std::string output;  // technique file name or ubershader name
    bool ubershader = false;
    std::string header;  // the included text
    shader_write_file file;
    std::vector<ubershader_write_variant> variants;
    // Program indices by (stage, file) so that each file is written once.
    std::map<std::pair<uint32_t, std::string>, int16_t> programs;
};

bool read_text(const fs::path& path, std::string* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    *out = text.str();
    return true;
}

// The source with the defines and the shared header after its #version
// line, as a tagged blob.
bool program_blob(const manifest& m, uint32_t stage_id, const std::string& file,
                  const std::vector<std::string>& defines, std::vector<uint8_t>* out)
{
    std::string source;
    if (!read_text(m.folder / file, &source)) {
        std::fprintf(stderr, "shaders: cannot read %s\n", (m.folder / file).string().c_str());
        return false;
    }
    const size_t version = source.find("#version");
    if (version == std::string::npos) {
        std::fprintf(stderr, "shaders: %s has no #version line\n", file.c_str());
        return false;
    }
    const size_t line_end = source.find('\n', version);
    const size_t after = line_end == std::string::npos ? source.size() : line_end + 1;
    std::string inserted;
    for (const std::string& define : defines) {
        inserted += "#define " + define + "\n";
    }
    inserted += m.header;
    source.insert(after, (line_end == std::string::npos ? "\n" : "") + inserted);
    *out = shader_glsl_blob(stage_id, source);
    return true;
}

// The index of a technique program, written on first use.
bool technique_program(manifest* m, uint32_t stage_id, const std::string& file, int16_t* index)
{
    const auto key = std::make_pair(stage_id, file);
    if (const auto found = m->programs.find(key); found != m->programs.end()) {
        *index = found->second;
        return true;
    }
    std::vector<std::vector<uint8_t>>* const list = stage_id == k_vertex     ? &m->file.vertex_programs
                                                    : stage_id == k_geometry ? &m->file.geometry_programs
                                                                             : &m->file.pixel_programs;
    std::vector<uint8_t> blob;
    if (!program_blob(*m, stage_id, file, {}, &blob)) {
        return false;
    }
    *index = int16_t(list->size());
    list->push_back(std::move(blob));
    m->programs[key] = *index;
    return true;
}

// "key=value" words of a pass or variant line.
std::map<std::string, std::string> options_of(std::istringstream& words)
{
    std::map<std::string, std::string> options;
    std::string word;
    while (words >> word) {
        const size_t eq = word.find('=');
        options[word.substr(0, eq)] = eq == std::string::npos ? "" : word.substr(eq + 1);
    }
    return options;
}

bool parse_line(manifest* m, const std::string& keyword, std::istringstream& words)
{
    if (keyword == "technique" || keyword == "ubershader") {
        m->ubershader = keyword == "ubershader";
        return static_cast<bool>(words >> m->output);
    }
    if (keyword == "include") {
        std::string file;
        std::string text;
        if (!(words >> file) || !read_text(m->folder / file, &text)) {
            return false;
        }
        m->header += text;
        return true;
    }
    if (keyword == "options") {
        return static_cast<bool>(words >> m->file.option_flags);
    }
    if (keyword == "texture" || keyword == "param") {
        std::string name;
        unsigned value = 0;
        if (!(words >> name >> value) || value > 255) {
            return false;
        }
        if (keyword == "texture") {
            m->file.textures.push_back({name, uint8_t(value)});
        } else {
            m->file.params3.push_back({name, uint8_t(value)});
        }
        return true;
    }
    if (keyword == "constant" || keyword == "constant2") {
        std::string name;
        unsigned first = 0, rows = 0, columns = 0;
        if (!(words >> name >> first >> rows >> columns) || first > 255 || rows > 255 || columns > 255) {
            return false;
        }
        (keyword == "constant" ? m->file.constants : m->file.constants2)
            .push_back({name, uint8_t(first), uint8_t(rows), uint8_t(columns)});
        return true;
    }
    if (keyword == "pass") {
        int kind = -1;
        if (!(words >> kind) || kind < 0 || kind >= SHADER_PASS_KINDS || kind == 1) {
            return false;
        }
        std::map<std::string, std::string> options = options_of(words);
        shader_write_pass pass;
        pass.name = options["name"];
        const std::pair<const char*, uint32_t> stages[] = {
            {"vertex", k_vertex}, {"geometry", k_geometry}, {"pixel", k_pixel}};
        int16_t* const targets[] = {&pass.vertex, &pass.geometry, &pass.pixel};
        for (int i = 0; i < 3; ++i) {
            const std::string& file = options[stages[i].first];
            if (!file.empty() && !technique_program(m, stages[i].second, file, targets[i])) {
                return false;
            }
        }
        if (kind != SHADER_NAMED_PASS_KIND && !m->file.passes_by_kind[kind].empty()) {
            std::fprintf(stderr, "shaders: pass kind %d given twice\n", kind);
            return false;
        }
        m->file.passes_by_kind[kind].push_back(pass);
        return true;
    }
    if (keyword == "variant") {
        std::map<std::string, std::string> options = options_of(words);
        ubershader_write_variant variant;
        std::istringstream defines(options["defines"]);
        for (std::string define; std::getline(defines, define, ',');) {
            if (!define.empty()) {
                variant.defines.push_back(define);
            }
        }
        const std::pair<const char*, uint32_t> stages[] = {
            {"vertex", k_vertex}, {"geometry", k_geometry}, {"pixel", k_pixel}, {"compute", k_compute}};
        std::vector<uint8_t>* const targets[] = {&variant.vertex, &variant.geometry, &variant.pixel, &variant.compute};
        for (int i = 0; i < 4; ++i) {
            const std::string& file = options[stages[i].first];
            if (!file.empty() && !program_blob(*m, stages[i].second, file, variant.defines, targets[i])) {
                return false;
            }
        }
        m->variants.push_back(std::move(variant));
        return true;
    }
    return false;
}

bool read_manifest(const fs::path& path, manifest* m)
{
    std::string text;
    if (!read_text(path, &text)) {
        std::fprintf(stderr, "shaders: cannot read %s\n", path.string().c_str());
        return false;
    }
    m->folder = path.parent_path();
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword)) {
            continue;
        }
        if (!parse_line(m, keyword, words)) {
            std::fprintf(stderr, "%s:%d: cannot use \"%s\"\n", path.string().c_str(), number, line.c_str());
            return false;
        }
    }
    if (m->output.empty()) {
        std::fprintf(stderr, "%s: names no technique or ubershader\n", path.string().c_str());
        return false;
    }
    return true;
}

bool write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int shaders_command(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: shaders <manifest>... <out folder>\n");
        return 2;
    }
    const fs::path out_folder = argv[argc - 1];
    std::error_code ec;
    fs::create_directories(out_folder, ec);
    for (int i = 1; i < argc - 1; ++i) {
        manifest m;
        if (!read_manifest(argv[i], &m)) {
            return 1;
        }
        const fs::path out = out_folder / (m.ubershader ? m.output + ".ushade_pc" : m.output);
        const std::vector<uint8_t> bytes = m.ubershader ? ubershader_write(m.variants) : shader_write(m.file);
        if (!write_bytes(out, bytes)) {
            std::fprintf(stderr, "shaders: cannot write %s\n", out.string().c_str());
            return 1;
        }
    }
    return 0;
}
