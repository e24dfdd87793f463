// The meteor shower, a sky singleton the renderer's start-up creates. For now
// the singleton with an empty initialise; the drawing comes with the sky
// issue.
#pragma once

#include "lib/render_lib/rl_base_object.h"

class rl_meteor_shower : public rl_base_object, public rl_singleton<rl_meteor_shower> {
public:
    rl_meteor_shower() : rl_singleton<rl_meteor_shower>(this) {}
    void release() override { rl_destroy_and_free(this); }
    virtual void initialise();
};

rl_meteor_shower* rl_meteor_shower_create();
