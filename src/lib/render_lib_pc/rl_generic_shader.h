// A shader of the platform renderer: the programs and passes of one shader library file. For now the pooled class with
// its name, key and factory pair; the class itself comes with the issue of its subsystem.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"

constexpr uint32_t RL_GENERIC_SHADER_KEY = 163588060u;

class rl_generic_shader : public rl_pooled<rl_generic_shader, rl_base_object> {
public:
    static rl_factory_registration& registration();
};

/// An object from the class's pool; null when the pool is empty.
rl_generic_shader* rl_generic_shader_create();
