// A clone mesh instance: one renderable instance that draws one mesh many
// times, once per 64-byte instance record. For now the fields the
// vegetation operations read and write (records, LODs, far limits and the
// fade window) and an instance that draws nothing; the drawing comes with
// the world renderers' issue. Changed on the thread that owns the scene.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_renderable_instance.h"

class rl_material_map;

/// Fade-in start and end, fade-out start and end, in metres.
struct rl_clone_lod {
    float fade_in_start;
    float fade_in_end;
    float fade_out_start;
    float fade_out_end;
};

/// 64 bytes: the rotation-scale rows and the position, 0.0, the colour, and
/// eight bytes nothing writes.
struct rl_clone_record {
    float rows[3][3];
    float position[3];
    float zero;
    uint32_t color;
    uint8_t unused[8];
};
static_assert(sizeof(rl_clone_record) == 64);

class rl_clone_mesh_instance : public rl_renderable_instance {
public:
    // Frees the record array.
    ~rl_clone_mesh_instance() override;
    // Destroys and frees through the renderer allocator.
    void release() override;
    void render(uint32_t) override {}
    void draw() override {}

    const rl_material_map* material_map = nullptr;
    int32_t record_count = 0;
    rl_clone_record* records = nullptr;  // heap_alloc_locked
    uint8_t lod_count = 0;
    const rl_clone_lod* lods = nullptr;
    float far_limit_start = 1.0e9f;
    float far_limit_end = 1.0e9f;
    float fade_window[4] = {};
};

/// An instance from the renderer allocator (16-byte aligned); null without
/// room.
rl_clone_mesh_instance* rl_generic_clone_mesh_instance_alloc();
