// The renderer's 16 fixed samplers: 14 regular ones (linear, anisotropic and
// point filters over wrap, clamp and border addressing, the anisotropic ones
// at the display settings' level) and two extra ones, the last a comparison
// sampler for shadow maps. Built at start-up and rebuilt when the
// anisotropy setting changes, with no frame in flight.
#pragma once

#include <cstdint>

#include "platform/gpu/gpu.h"

constexpr int32_t RL_SAMPLERS = 16;

/// Maximum anisotropy of a level: 1-5 give 1, 2, 4, 8, 16; other levels are
/// clamped to 1-5.
uint32_t rl_anisotropy_of_level(int32_t level);
/// The description of entry `index` (0-15) at an anisotropy level.
void rl_sampler_desc(int32_t index, int32_t level, gpu::SamplerDesc* out);

/// Builds the table when its first entry is empty; false when the device
/// refuses a sampler (the entries made stay).
bool rl_samplers_build(int32_t level);
/// Releases the table and builds it again.
bool rl_samplers_rebuild(int32_t level);
/// Builds with the display settings' anisotropy level.
bool rl_samplers_build_default();
/// Null for an index outside 0-15 or an entry not built.
gpu::SamplerState* rl_sampler_get(int32_t index);
void rl_samplers_release();
