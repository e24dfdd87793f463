// The platform vertex-format library, a singleton: engine element lists
// become the device's input-element descriptions (offsets resolved per
// stream), numbered in the order they are added, up to 300. Reset registers
// the 109 built-in vertex kinds. Formats are added at start-up, before
// rendering threads select them.
#pragma once

#include "lib/render_lib/rl_vertex_format_library.h"
#include "platform/gpu/gpu.h"

constexpr int32_t RL_MAX_VERTEX_FORMATS = 300;
constexpr int32_t RL_MAX_FORMAT_ELEMENTS = 32;
constexpr int32_t RL_VERTEX_STREAMS_PER_FORMAT = 8;
constexpr int32_t RL_ELEMENT_FORMAT_COUNT = 18;  // ids 0-17, 17 = none

struct rl_vertex_format_entry {
    uint32_t count;
    gpu::InputElementDesc elements[RL_MAX_FORMAT_ELEMENTS];
};

class rl_generic_vertex_format_library : public rl_vertex_format_library {
public:
    void release() override { rl_destroy_and_free(this); }
    // Format count 0, kind map all -1, then the built-in formats.
    void reset() override;
    // The new format's index; -1 when 300 formats exist.
    int32_t add_format(const rl_vertex_format_description& description) override;
    // Also sets the kind map for kinds 0-110.
    int32_t add_format_kind(const rl_vertex_format_description& description, int32_t kind) override;
    bool uses_semantic(int32_t format, int32_t semantic) override;

    int32_t format_count = 0;
    rl_vertex_format_entry formats[RL_MAX_VERTEX_FORMATS];
    uint64_t semantic_masks[RL_MAX_VERTEX_FORMATS];
};

/// The singleton from the renderer allocator (alignment 8).
rl_generic_vertex_format_library* rl_generic_vertex_format_library_create();

/// Selects a format on this thread's state cache (raising its dirty group
/// 0x10 when the selection changes); indices at or above the count are
/// ignored, -1 clears the selection.
void rl_set_vertex_format(rl_vertex_format_library* library, int32_t format);
/// Bytes of an engine element format (0 for none and unknown ids).
uint32_t rl_vertex_element_size(int32_t format);
/// The device format of an engine element format.
uint32_t rl_vertex_element_dxgi_format(int32_t format);
