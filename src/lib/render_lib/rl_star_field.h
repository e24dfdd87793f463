// The star field, a sky singleton the renderer's start-up creates. For now
// the singleton with an empty initialise; the drawing comes with the sky
// issue.
#pragma once

#include "lib/render_lib/rl_base_object.h"

class rl_star_field : public rl_base_object, public rl_singleton<rl_star_field> {
public:
    rl_star_field() : rl_singleton<rl_star_field>(this) {}
    void release() override { rl_destroy_and_free(this); }
    virtual void initialise();
};

rl_star_field* rl_star_field_create();
