// A fixed-point kd-tree of the visibility code. For now the pooled class with its name, key and factory pair;
// the class itself comes with the issue of its subsystem.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"

class rl_fp_kdtree : public rl_pooled<rl_fp_kdtree, rl_base_object> {
public:
    static rl_factory_registration& registration();
};

/// An object from the class's pool; null when the pool is empty.
rl_fp_kdtree* rl_fp_kdtree_create();
