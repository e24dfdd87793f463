// Writes arbitrary bytes as an ubershader file and loads it on the null
// device with a define table of its own, then selects every variant read
// and destroys the ubershader. Whatever the file, the variants kept are the
// ones read whole.
#include <cstdint>
#include <cstdlib>

#include "fuzz_content_dir.h"
#include "lib/render_lib_pc/rl_ngen_ubershader.h"
#include "render_lib_pc/fuzz_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = fuzz_start_renderer();
    if (!ready) {
        return 0;
    }
    const std::filesystem::path& folder = fuzz_content_folder("skyline_ubershader_fuzz");
    fuzz_write_file(folder / "fuzz.ushade_pc", data, size);
    static const rl_ubershader_define defines[] = {{1, "RADIAL"}, {2, "RADIAL_QUALITY_LOW"}, {4, "DEBUG"}};
    rl_ngen_ubershader shader;
    rl_ngen_ubershader_load(&shader, "fuzz", defines, 3, nullptr);
    for (int32_t i = 0; i < shader.variant_count; ++i) {
        if (!rl_ngen_ubershader_select(&shader, shader.variants[i].key)) {
            std::abort();
        }
        const rl_pass_programs programs = shader.pass_programs(0);
        if (programs.pixel != nullptr && programs.pixel->bytecode != nullptr) {
            std::abort();  // only vertex bytecode is kept
        }
    }
    return 0;
}
