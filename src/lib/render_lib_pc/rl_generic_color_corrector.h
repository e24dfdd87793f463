// The frame pipeline's colour corrector, created and initialised by the
// scene renderer's initialise. For now its creation and an initialisation
// that records its call; the grading comes with the frame pipeline's issue.
#pragma once

#include "lib/render_lib/rl_base_object.h"

class rl_generic_color_corrector : public rl_base_object {
public:
    void release() override { rl_destroy_and_free(this); }
    virtual void init();

    bool initialised = false;
};

/// A colour corrector from the renderer allocator; null without room.
rl_generic_color_corrector* rl_generic_color_corrector_create();
