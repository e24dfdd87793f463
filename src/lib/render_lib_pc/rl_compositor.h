// The compositor of the deferred frame pipeline, a singleton. For now the
// singleton and its start-up; its techniques and full-screen draws come with
// the frame pipeline's issue.
#pragma once

#include "lib/render_lib/rl_base_object.h"

class rl_compositor : public rl_base_object, public rl_singleton<rl_compositor> {
public:
    rl_compositor() : rl_singleton<rl_compositor>(this) {}
    void release() override { rl_destroy_and_free(this); }
    virtual void init() {}
};

/// The compositor, created on first use; null without room.
rl_compositor* rl_compositor_get();
/// Gets the compositor and initialises it (renderer start-up).
void rl_compositor_startup();
