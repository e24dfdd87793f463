// The material library: turns materials into 16-bit material ids, one id
// for all materials of equal content, and binds them by id on the calling
// thread. For now an id is the entry of the material-key table that holds
// the material; overrides, the per-thread binding state, binding and the
// override requests that scene operation 10 runs are in place. The entry
// pool and the id's upper bits come with the mesh issue.
//
// Registration, release and reset run on the thread that owns the scene;
// override requests may come from any thread.
#pragma once

#include <cstdint>

class rl_material_base;
class v_allocator;

constexpr uint32_t RL_MATERIAL_ID_NONE = 0xFFFF;
constexpr int32_t RL_MATERIAL_OVERRIDE_REQUESTS = 16;

/// Registers a material; answers its id (the id of an equal material when
/// one is registered), 0xFFFF when the library is full.
uint32_t rl_material_library_register(rl_material_base* material);
/// Drops a registered material; nothing for null or an unknown material.
void rl_material_library_release(rl_material_base* material);
/// Empties the library (renderer start-up).
void rl_material_library_reset();
/// The registered material of an id, or null.
rl_material_base* rl_material_from_id(uint32_t id);
/// The override material of an id, or null.
rl_material_base* rl_material_library_get_override(uint32_t id);

struct rl_material_override_request {
    uint32_t id;
    rl_material_base* material;
    bool in_use;
};

/// Sets the override of an id (null clears it). While scene operations are
/// deferred the request is recorded and queued as scene operation 10; false
/// when all 16 request records are in use or the id is unknown.
bool rl_material_library_set_override(uint32_t id, rl_material_base* material);
/// Scene operation 10: applies a queued request (queues a fresh one while
/// still deferred); the request record goes back to its pool.
bool rl_material_library_apply_override_request(rl_material_override_request* request);

/// The allocator of dynamic materials.
void rl_material_set_allocator(v_allocator* allocator);
v_allocator* rl_material_get_allocator();

/// The material binding of one thread.
class rl_material_library_state {
public:
    static rl_material_library_state* create();
    void release();

    uint32_t forced_id = RL_MATERIAL_ID_NONE;
    uint32_t current_id = RL_MATERIAL_ID_NONE;
    int32_t current_pass = -1;
    int32_t technique_type = -1;
    int32_t technique_variant = -1;
    uint8_t depth_only = 1;
    uint32_t material_pass = 0;  // the pass render passes make current
};

void rl_material_library_attach_thread();
void rl_material_library_detach_thread();
void rl_material_library_use_private_state(bool on);
/// The calling thread's state (null without one) and the shared state.
rl_material_library_state* rl_material_library_thread_state();
rl_material_library_state* rl_material_library_shared_state();
/// Releases the shared state and the calling thread's (renderer shutdown).
void rl_material_library_release_states();

/// Binds a material pass on the calling thread: nothing without a thread
/// state; a forced id binds itself with pass 0; 0xFFFF unbinds and clears
/// the draw-enabled flag; the same id, pass and selectors as the last bind
/// do nothing; otherwise the previous material is unbound and the id's
/// override (else its material) binds. A stale id is recorded and binds
/// nothing.
void rl_set_material(uint32_t id, int32_t pass);
/// Ends the calling thread's current material (nothing when none).
void rl_clear_material();
/// The calling thread's material pass; 0xFFFF without a thread state.
void rl_set_material_pass(uint32_t pass);
uint32_t rl_get_material_pass();

/// Forgets the calling thread's bound material (a state manager's material
/// pass changed).
void rl_material_pass_reset();

/// The library's per-frame step of the main view; for now it records its
/// call.
void rl_material_library_frame_step();
