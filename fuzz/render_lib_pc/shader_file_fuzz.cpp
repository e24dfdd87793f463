// Loads arbitrary bytes as a shader library file on the null device, then
// asks a shader over the image every pass question. A refused file leaves
// both shader pools where they were; a loaded one has every program entry
// empty or naming a record whose bytecode lies in the shader mempool.
#include <cstdint>
#include <cstdlib>

#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib_pc/rl_generic_shader.h"
#include "lib/render_lib_pc/rl_shader_file.h"
#include "lib/render_lib_pc/rl_shader_pools.h"
#include "render_lib_pc/fuzz_renderer.h"

namespace {

bool program_sound(const rl_shader_prog* program)
{
    mempool* const pool = rl_shader_pool();
    return program == nullptr ||
           (program->bytecode >= pool->base && program->bytecode + program->bytecode_size <= pool->base + pool->top);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = fuzz_start_renderer();
    if (!ready) {
        return 0;
    }
    mempool* const base = rl_shader_base_pool();
    mempool* const bytecode = rl_shader_pool();
    const uint64_t base_mark = base->set_mark();
    const uint64_t bytecode_mark = bytecode->set_mark();
    const rl_shader_image* const image = rl_shader_library_file_load("fuzz.fxo_pc_dx11", data, size);
    if (image == nullptr) {
        if (base->top != base_mark || rl_shader_file_count() != 0) {
            std::abort();
        }
    } else {
        rl_generic_shader shader;
        shader.init("fuzz.fxo_pc_dx11", image);
        for (int32_t kind = -1; kind <= 16; ++kind) {
            for (int32_t argument = -1; argument <= 2; ++argument) {
                shader.has_pass(kind, argument);
                const rl_pass_programs programs =
                    shader.pass_programs(rl_generic_shader_pass_index(image, kind, argument));
                if (!program_sound(programs.vertex) || !program_sound(programs.geometry) ||
                    !program_sound(programs.pixel)) {
                    std::abort();
                }
            }
        }
        shader.find_named_pass(0);
        for (const rl_shader_table table : {rl_shader_table::textures, rl_shader_table::constants,
                                            rl_shader_table::second_constants, rl_shader_table::third_parameters}) {
            shader.table_find(table, 0);
            shader.table_entry_size(table, 0);
        }
    }
    rl_shader_files_release_all();
    base->release_to(base_mark);
    bytecode->release_to(bytecode_mark);
    return 0;
}
