// Writes shader library files with the project's writer: an empty one, one
// with every table and named passes, and one with empty program entries,
// and copies the sample techniques the content tool built, as the seed
// corpus of the shader file fuzz target.
#include <fstream>
#include <iterator>
#include <vector>

#include "content_write/shader_write.h"
#include "fuzz_seeds.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    shader_write_file full;
    full.textures = {{"diffuse", 0}, {"normal", 1}};
    full.constants = {{"tint", 4, 2, 4}};
    full.constants2 = {{"second", 0, 1, 4}};
    full.params3 = {{"mode", 3}};
    full.table5 = {1, 2};
    full.vertex_programs = {shader_glsl_blob(1, "#version 450 core\nin vec3 POSITION0;\nvoid main() {}\n")};
    full.geometry_programs = {{}};
    full.pixel_programs = {shader_glsl_blob(2, "#version 450 core\nvoid main() {}\n"), {}};
    full.passes_by_kind[0] = {{0, -1, 0, ""}};
    full.passes_by_kind[4] = {{0, -1, -1, ""}};
    full.passes_by_kind[12] = {{0, -1, 0, "outline"}, {0, -1, 1, "fill"}};
    shader_write_file sparse;
    sparse.vertex_programs = {std::vector<uint8_t>(100, 1), {}, std::vector<uint8_t>(20, 2)};
    sparse.passes_by_kind[12] = std::vector<shader_write_pass>(6, shader_write_pass{2, -1, -1, "p"});
    bool ok = write_seed(*folder, "empty.fxo_pc_dx11", shader_write(shader_write_file{}));
    ok &= write_seed(*folder, "full.fxo_pc_dx11", shader_write(full));
    ok &= write_seed(*folder, "sparse.fxo_pc_dx11", shader_write(sparse));
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(SKYLINE_SHADER_DIR, ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ok &= write_seed(*folder, "sample_" + entry.path().filename().string(), bytes);
    }
    return ok ? 0 : 1;
}
