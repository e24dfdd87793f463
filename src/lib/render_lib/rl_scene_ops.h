// Deferred scene operations. A scene operation is a small command that
// changes what the render thread walks: adding an instance or a light to the
// current scene's visibility groups, removing it, releasing an object,
// completing a decal or a material override. While the render thread draws
// a frame, deferral is on and the operations queue themselves; the main
// thread flushes the queue once the render thread has finished.
//
// Threads: any thread may queue (reservation is one compare-exchange; an
// entry is published by writing its code last, with release order). Only
// the main thread flushes and executes, after the render thread finished.
#pragma once

#include <cstdint>

class rl_scene;

enum rl_scene_op_code : uint32_t {
    RL_SCENE_OP_ADD_INSTANCE = 0,
    RL_SCENE_OP_ADD_LIGHT = 1,
    RL_SCENE_OP_REMOVE_INSTANCE = 2,
    RL_SCENE_OP_REMOVE_LIGHT = 3,
    RL_SCENE_OP_COMPLETE_DECAL = 4,
    RL_SCENE_OP_RELEASE_DECAL_ID = 5,
    RL_SCENE_OP_RELEASE_OBJECT = 6,
    RL_SCENE_OP_RESET_DRAW_CACHE = 7,
    RL_SCENE_OP_ADD_TO_THIRD_GROUP = 8,
    RL_SCENE_OP_REMOVE_FROM_GROUP = 9,
    RL_SCENE_OP_SET_MATERIAL_OVERRIDE = 10,
};

constexpr uint32_t RL_SCENE_OP_CAPACITY = 2048;

/// Called with the operation that found the queue full. The game's callback
/// waits for the render thread (while deferred) and flushes, so that the
/// operation can run at once.
using rl_scene_op_overflow_fn = void (*)(uint32_t code, void* pointer);

void rl_set_scene_op_overflow_callback(rl_scene_op_overflow_fn callback);

void rl_set_current_scene(rl_scene* scene);
rl_scene* rl_get_current_scene();

bool rl_scene_ops_deferred();
/// Turns deferral on; answers the previous state.
bool rl_scene_ops_begin_deferral();
/// Main thread: turns deferral off and runs the queued operations in order,
/// also those queued while it runs (at most the queue's capacity); empties
/// the queue and answers how many ran.
uint32_t rl_scene_ops_flush();
/// Operations waiting in the queue.
uint32_t rl_scene_ops_queued();

/// Appends an operation. With the queue full: the overflow callback, then
/// the operation runs at once when deferral has ended; otherwise it is
/// dropped and reported as an error.
void rl_scene_op_queue(uint32_t code, void* pointer);
/// Runs an operation (the deferrable ones queue themselves while deferred).
void rl_scene_op_execute(uint32_t code, void* pointer);
