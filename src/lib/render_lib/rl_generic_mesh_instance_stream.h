// The mesh instance stream: the per-instance data (transform and colours)
// of batched mesh draws, packed to 64-byte records in one 4 MiB buffer of
// renderer memory that every stream shares (65,536 records). Mesh
// instances hand unpacked records to their batched pass, which stores
// them here one by one or in blocks.
//
// Threads: add, add_packed and add_many may run on several job workers at
// once (each takes its indices with one atomic add and writes only those);
// add_single is for the path without workers. init and the count's rewind
// run on one thread between frames.
#pragma once

#include <atomic>
#include <cstdint>

#include "lib/render_lib/rl_base_object.h"
#include "lib/render_lib/rl_factory.h"

constexpr uint32_t RL_GENERIC_MESH_INSTANCE_STREAM_KEY = 0x4A61078Fu;
constexpr int32_t RL_MESH_INSTANCE_STREAMS = 50;
constexpr int32_t RL_MESH_INSTANCE_RECORDS = 65536;

/// What a mesh instance hands over: the 3x4 transform as its rows (right,
/// up, forward, position) and four colour registers (r, g, b, a).
struct rl_instance_record {
    float rows[4][3];
    float colors[4][4];
};

/// The stored record: the transform's columns (x, y, z of the three rows
/// and the position) and the four colours packed to a word each.
struct rl_packed_instance {
    float columns[3][4];
    uint32_t colors[4];
};
static_assert(sizeof(rl_packed_instance) == 64);

class rl_mesh_instance_stream : public rl_base_object {
public:
    // Takes the shared buffer; false, leaving no room, when it cannot be had.
    virtual bool init() = 0;
    virtual void end_frame(int32_t count, int32_t a, int32_t b) = 0;
    virtual void pack(rl_packed_instance* out, const rl_instance_record& in) const = 0;
    // The record's index; -1 when the stream is full (overflow bit 2).
    virtual int32_t add(const rl_instance_record& record) = 0;
    virtual int32_t add_single(const rl_instance_record& record) = 0;
    // The first index of n records already packed; -1 unless the block ends
    // before the capacity (overflow bit 2).
    virtual int32_t add_packed(const rl_packed_instance* records, int32_t n) = 0;
    // The index of the first of n records added, -1 when none was.
    virtual int32_t add_many(const rl_instance_record* records, int32_t n) = 0;
};

class rl_generic_mesh_instance_stream : public rl_pooled<rl_generic_mesh_instance_stream, rl_mesh_instance_stream> {
public:
    static rl_factory_registration& registration();

    // Gives the shared buffer back (freed with the last stream holding it).
    ~rl_generic_mesh_instance_stream() override;
    // The shared buffer (made on first use) and a capacity of 65,536; the
    // count is kept.
    bool init() override;
    void end_frame(int32_t, int32_t, int32_t) override {}
    void pack(rl_packed_instance* out, const rl_instance_record& in) const override;
    int32_t add(const rl_instance_record& record) override;
    int32_t add_single(const rl_instance_record& record) override;
    int32_t add_packed(const rl_packed_instance* records, int32_t n) override;
    int32_t add_many(const rl_instance_record* records, int32_t n) override;

    rl_packed_instance* records = nullptr;
    int32_t capacity = 0;
    std::atomic<int32_t> count{0};
};

/// A stream from its pool (no buffer, capacity 0, count 0); null when the
/// pool is empty.
rl_generic_mesh_instance_stream* rl_generic_mesh_instance_stream_alloc();
/// A colour register packed to a word: each component times 255, truncated
/// and cut to its low 8 bits; alpha in bits 24-31, then x, y, z.
uint32_t rl_pack_instance_color(const float color[4]);
