// The "Deformation weights" pool: a page pool over a static 512 KiB buffer
// with 128-byte pages, where morph instances keep their per-instance
// deformation weights. Set up once by the renderer's start-up. Main thread.
#pragma once

#include <cstdint>

class page_mempool;

constexpr uint64_t RL_DEFORMATION_WEIGHTS_BYTES = 524288;
constexpr uint64_t RL_DEFORMATION_WEIGHTS_PAGE = 128;

// The bit of the renderer's statistics flags an exhausted pool sets.
constexpr uint32_t RL_STATISTICS_DEFORMATION_WEIGHTS_FULL = 0x100;

void rl_deformation_weights_init();
/// A zero-filled block, or null (and the statistics bit set) when the pool
/// cannot serve the size.
void* rl_deformation_weights_alloc(uint64_t bytes);
void rl_deformation_weights_free(void* block);
page_mempool* rl_deformation_weights_pool();
uint32_t rl_renderer_statistics_flags();
