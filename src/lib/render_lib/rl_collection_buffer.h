// Per-thread collection buffers: a thread that collects a frame's draws for
// a batched pass keeps its adds in a buffer of its own (on its stack, for
// the length of its work) and hands each queue to the pass's shared arrays
// in one atomic step when it fills up and once more at the end, so the
// shared counts are not contended per item. For now the queue of instances
// added one by one (rl_batched_pass_add_instance finds the buffer through
// the calling thread).
//
// A buffer belongs to the thread that made it; handing over is the pass's
// bulk add (atomic).
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_batched_pass.h"

constexpr int32_t RL_COLLECTION_INSTANCES = 2048;

class rl_collection_buffer {
public:
    // Becomes the calling thread's buffer for the pass (a thread has one at
    // a time).
    explicit rl_collection_buffer(rl_batched_pass* owner);
    // Hands over what it holds and stops being the thread's buffer.
    ~rl_collection_buffer();
    rl_collection_buffer(const rl_collection_buffer&) = delete;
    rl_collection_buffer& operator=(const rl_collection_buffer&) = delete;

    // The data slot of one instance with its record; a full queue is
    // handed over first.
    rl_batch_instance* add_instance(const rl_batch_record& record);
    // Hands the queue to the pass (clipped at the pass's capacity, which
    // sets its overflow bit) and empties it.
    void flush();

    rl_batched_pass* const pass;
    int32_t instance_count = 0;
    rl_batch_record records[RL_COLLECTION_INSTANCES];
    rl_batch_instance instances[RL_COLLECTION_INSTANCES];

private:
    rl_collection_buffer* previous;
};

/// The calling thread's buffer, or null when it is not collecting.
rl_collection_buffer* rl_collection_buffer_current();
