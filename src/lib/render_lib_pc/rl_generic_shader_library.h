// The platform shader library, a singleton, and the start-up's loading of
// the shader library files found on the search paths.
#pragma once

#include "lib/render_lib/rl_shader_library.h"

class rl_generic_shader_library : public rl_shader_library {
public:
    void release() override;
    bool init() override;
};

/// The singleton from the renderer allocator (alignment 8).
rl_generic_shader_library* rl_generic_shader_library_create();
/// Reads every ".fxo_pc_dx11" file of the search paths (the first path
/// holding a name wins; names containing "dbg." are skipped; at most 8,192
/// names) and hands each to the file loader; true.
bool rl_shader_library_load_files();
