// The device side of the primitive renderer, a singleton: vertex memory and
// the draw. Two CPU areas with a dynamic vertex buffer each: the immediate
// area (direct mode, linear, reset after every draw) and the ring area
// (queued mode: the main thread allocates between the cursors, the render
// thread draws and gives the space back).
//
// Threads: immediate allocations and every draw run on the thread that
// draws; ring allocations on the recording thread. The ring's cursors and
// its count of outstanding allocations are atomics; the read cursor is the
// render thread's, the write cursor the recording thread's.
#pragma once

#include <atomic>

#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib_pc/rl_vertex_buffer.h"

class rl_generic_primitive_renderer : public rl_primitive_renderer {
public:
    // Frees both CPU areas and releases both vertex buffers.
    ~rl_generic_primitive_renderer() override;
    void release() override { rl_destroy_and_free(this); }
    // Both areas and both dynamic buffers, then the base's initialise.
    bool init() override;
    // Direct mode (the thread's state is not queued): linear memory from the
    // immediate area, null when it lacks room. Queued: memory of the ring
    // between the cursors, wrapping to its start; with `blocking` it waits
    // for the render thread to give room back. A request larger than the
    // whole ring is refused at once.
    uint8_t* alloc_vertices(int32_t bytes, int32_t* offset, bool blocking, bool batch_empty) override;
    // Binds the type's vertex format, technique and textures, copies the
    // vertices into the buffer (from the start with a discard map when they
    // do not fit behind its write position), sets constant 24 for screen
    // types and draws; then gives the ring space back or resets the
    // immediate area. Types above 21 are ignored.
    void draw_batch(int32_t type, int32_t vertex_offset, int32_t primitive_count, int32_t reservations,
                    bool from_ring) override;

    // The vertex bytes of a batch as the draw reads them (tests).
    const uint8_t* area_bytes(int32_t offset, bool from_ring) const;

    uint8_t* immediate_area = nullptr;
    int32_t immediate_fill = 0;
    uint8_t* ring_area = nullptr;
    std::atomic<int32_t> ring_write{0};
    std::atomic<int32_t> ring_read{0};
    std::atomic<int32_t> ring_outstanding{0};
    rl_vertex_buffer immediate_buffer = {};
    int32_t immediate_buffer_position = 0;
    rl_vertex_buffer ring_buffer = {};
    int32_t ring_buffer_position = 0;
};

/// The singleton from the renderer allocator (alignment 8).
rl_generic_primitive_renderer* rl_generic_primitive_renderer_create();
