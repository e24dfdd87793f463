// The game's render tasks: features that prepare render data before the
// hand-over and update after it, walked in registration order.
//
// Every task is a static singleton of a class owned by a feature, which
// registers it at its own start-up. The registered tasks form one circular,
// doubly linked ring. Main thread only: the ring has no lock. render_prepare
// runs while the render thread is idle and may write render data;
// post_handoff_update runs while the render thread draws the frame just
// handed over and must not touch that frame's render data.
#pragma once

#include <cstdint>

class game_render_task {
public:
    game_render_task() = default;
    game_render_task(const game_render_task&) = delete;
    game_render_task& operator=(const game_render_task&) = delete;
    /// Unlinks the task when it is in the ring.
    virtual ~game_render_task();
    /// After the hand-over, while the render thread draws.
    virtual void post_handoff_update() = 0;
    /// Before the hand-over, while the render thread is idle.
    virtual void render_prepare() = 0;

    /// When set and the byte is 0, both phases skip the task.
    const uint8_t* enable = nullptr;
    /// Set by registration; unregistration leaves it set.
    bool registered = false;
    game_render_task* next = nullptr;
    game_render_task* previous = nullptr;
};

constexpr int32_t GAME_RENDER_PHASE_PREPARE = 0;
constexpr int32_t GAME_RENDER_PHASE_POST_HANDOFF = 1;

/// Appends the task at the end of the ring. A task that is already in the
/// ring is reported and left where it is; an unregistered one may come back.
void game_render_task_register(game_render_task* task);
/// Unlinks the task; nothing when it is not in the ring. A task may
/// unregister itself, or another task, during a walk: the walk goes on with
/// the tasks that remain.
void game_render_task_unregister(game_render_task* task);
/// The first task of the ring, null when none is registered.
game_render_task* game_render_tasks_first();
/// Phase 0: every enabled task's render_prepare; phase 1: its
/// post_handoff_update.
void game_render_tasks_walk(int32_t phase);

/// The render preparation pass of a frame with the world on: the visuals of
/// dirty objects, items, vehicle deformation, humans, object effects, and
/// last game_render_tasks_prepare.
void frame_render_prepare();
/// Every enabled task's render preparation.
void game_render_tasks_prepare();
/// Every enabled task's update after the hand-over.
void game_render_tasks_run();

/// The render state of a new game: the environment maps' counters and an
/// empty reflection registry, and their render task registered.
void gameplay_render_reset();

/// The environment maps' state as the gameplay start-up leaves it.
constexpr uint32_t ENVMAP_REGISTRY_BUCKETS = 128;
struct envmap_state {
    uint32_t update_count;
    uint32_t reflection_count;
    void* registry[ENVMAP_REGISTRY_BUCKETS];
};
const envmap_state& envmap_state_get();
/// The environment maps' task (no per-frame work yet).
game_render_task* envmap_game_render_task_get();
