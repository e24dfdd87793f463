// The renderer's own measurements. For now the record's warning word, which
// renderer code sets when a fixed-size list overflows; counters and timings
// come with the scene renderer. The warning word is written with atomic OR
// (any thread may overflow a list).
#pragma once

#include <atomic>
#include <cstdint>

#include "lib/render_lib/rl_base_object.h"

// Bits of the warning word.
constexpr uint32_t RL_METRICS_DECAL_OVERFLOW = 0x10;  // no decal record was available

class rl_renderer_metrics : public rl_base_object {
public:
    void release() override;

    std::atomic<uint32_t> warnings{0};
};

/// A new metrics record from the renderer allocator; null without room.
rl_renderer_metrics* rl_renderer_metrics_create();
/// Sets warning bits in the renderer's metrics record (nothing before the
/// renderer made one).
void rl_renderer_metrics_warn(uint32_t bits);
