// A render pass of the platform renderer. For now the pooled class with its name, key and factory pair;
// the class itself comes with the issue of its subsystem.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"

class rl_generic_base_render_pass : public rl_pooled<rl_generic_base_render_pass, rl_base_object> {
public:
    static rl_factory_registration& registration();
};

/// An object from the class's pool; null when the pool is empty.
rl_generic_base_render_pass* rl_generic_base_render_pass_create();
