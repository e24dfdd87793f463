// Writes ubershader files with the project's writer (variants with and
// without defines, empty and present programs) as the seed corpus of the
// ubershader fuzz target.
#include <vector>

#include "content_write/shader_write.h"
#include "fuzz_seeds.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    const std::vector<uint8_t> vertex = shader_glsl_blob(1, "#version 450 core\nvoid main() {}\n");
    const std::vector<uint8_t> pixel = shader_glsl_blob(2, "#version 450 core\nvoid main() {}\n");
    const std::vector<ubershader_write_variant> variants = {
        {{}, vertex, {}, pixel, {}},
        {{"RADIAL", "RADIAL_QUALITY_LOW"}, vertex, {}, pixel, {}},
        {{"DEBUG", "UNKNOWN"}, {}, {}, pixel, {}},
    };
    bool ok = write_seed(*folder, "one.ushade_pc", ubershader_write({variants[0]}));
    ok &= write_seed(*folder, "three.ushade_pc", ubershader_write(variants));
    ok &= write_seed(*folder, "none.ushade_pc", ubershader_write({}));
    return ok ? 0 : 1;
}
