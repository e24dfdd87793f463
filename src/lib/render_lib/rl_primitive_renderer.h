// The immediate-mode primitive batcher, a renderer singleton. For now its
// per-thread batch state (shared by the thread that holds the immediate
// context, private to a thread that records) and the thread's mode; the
// batching, the command ring and the replay come with the primitive
// renderer's issue. The platform subclass supplies vertex memory and draws.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"
#include "lib/render_lib/rl_thread_state.h"

constexpr int32_t RL_PRIMITIVE_MODE_DIRECT = 0;
constexpr int32_t RL_PRIMITIVE_MODE_QUEUED = 1;

/// The batch state of one thread.
class rl_primitive_renderer_state : public rl_base_object {
public:
    static rl_primitive_renderer_state* create();
    void release() override;

    bool in_frame = false;
    int32_t mode = RL_PRIMITIVE_MODE_DIRECT;
    int32_t vertex_count = -1;  // -1: no batch open
    int32_t reservations = 0;
    int32_t start_offset = -1;
    int32_t end_offset = 0;
    int32_t type = -1;
    int32_t vertex_size = 0;
    uint32_t state_word = 0xFFFFFFFFu;
    uint8_t* last_vertex = nullptr;
    uint8_t* join_slot = nullptr;
    uint32_t applied_word = 0xFFFFFFFFu;
};

class rl_primitive_renderer : public rl_base_object, public rl_singleton<rl_primitive_renderer> {
public:
    rl_primitive_renderer();
    // Releases the calling thread's private state and the shared state.
    ~rl_primitive_renderer() override;

    virtual bool init();
    virtual void begin_frame() {}
    virtual void end_frame() {}
    virtual void replay() {}
    // Gives the calling thread the shared state (made on first use).
    virtual rl_primitive_renderer_state* attach_thread();
    virtual void detach_thread();
    virtual uint8_t* alloc_vertices(int32_t bytes, int32_t* offset, bool blocking, bool batch_empty) = 0;
    virtual void draw_batch(int32_t type, int32_t vertex_offset, int32_t primitive_count, int32_t reservations,
                            bool from_ring) = 0;

    bool initialised = false;
    rl_thread_state_slot<rl_primitive_renderer_state> states;
};

/// The calling thread's state, or null.
rl_primitive_renderer_state* rl_primitive_renderer_thread_state();
/// Sets the mode of the thread's state (0 direct, 1 queued).
void rl_primitive_renderer_set_mode(int32_t mode);
/// On: a thread on the shared state gets a private one; off: back to the
/// shared one.
void rl_primitive_renderer_use_private_state(bool on);
