// The platform vertex-format library, a singleton. For now empty: the
// built-in formats and their input-element descriptions come with the
// device side.
#pragma once

#include "lib/render_lib/rl_vertex_format_library.h"

class rl_generic_vertex_format_library : public rl_vertex_format_library {
public:
    void release() override { rl_destroy_and_free(this); }

    int32_t format_count = 0;
};

/// The singleton from the renderer allocator (alignment 8).
rl_generic_vertex_format_library* rl_generic_vertex_format_library_create();
