// The platform shader library, a singleton, and the start-up's loading of
// the shader library files. For now no file is found: the file reader and
// the technique records come with the state cache and shader issue.
#pragma once

#include "lib/render_lib/rl_shader_library.h"

class rl_generic_shader_library : public rl_shader_library {
public:
    void release() override;
    bool init() override;
};

/// The singleton from the renderer allocator (alignment 8).
rl_generic_shader_library* rl_generic_shader_library_create();
/// Reads every shader library file of the search paths; true.
bool rl_shader_library_load_files();
