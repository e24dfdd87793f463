// The shader library: the renderer's registry of techniques, a singleton.
// For now the per-thread library states (one shared state for the thread
// that holds the immediate context, a private one for a thread that
// records) and init; the technique records, their lookup and selection come
// with the state cache and shader issue.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"
#include "lib/render_lib/rl_thread_state.h"

/// The overrides and selection cache of one thread.
class rl_shader_library_state : public rl_base_object {
public:
    static rl_shader_library_state* create();
    void release() override;

    int32_t override_technique = -1;
    int32_t pass_override_kind = -1;
    uint32_t pass_override_key = 0;
    int32_t cached_technique = -1;
    int32_t cached_pass_kind = -1;
    int32_t cached_pass_arg = -1;
    int32_t cached_type = -1;
    int32_t cached_variant = -1;
    void* cached_shader = nullptr;
    int32_t cached_pass_count = 0;
    uint8_t cached_depth_only = 0;
};

class rl_shader_library : public rl_base_object, public rl_singleton<rl_shader_library> {
public:
    rl_shader_library();
    // Releases the calling thread's private state and the shared state.
    ~rl_shader_library() override;

    // True when the calling thread has a library state.
    virtual bool init();
    virtual void release_shaders() {}

    int32_t entry_count = 0;
    int32_t default_technique = -1;
    int32_t depth_technique_a = -1;
    int32_t depth_technique_b = -1;
    int32_t depth_technique_mode = 0;
    rl_thread_state_slot<rl_shader_library_state> states;
};

void rl_shader_library_attach_thread(rl_shader_library* library);
void rl_shader_library_detach_thread(rl_shader_library* library);
/// True: a thread on the shared state gets a private one; false: back to
/// the shared one.
void rl_shader_library_use_private_state(rl_shader_library* library, bool use_private);
/// The calling thread's state, or null.
rl_shader_library_state* rl_shader_library_thread_state(rl_shader_library* library);
/// Live library states and their high-water mark.
int32_t rl_shader_library_state_live_count();
