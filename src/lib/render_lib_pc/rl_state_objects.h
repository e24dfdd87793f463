// The state-object caches: the engine's render-state values turned into the
// device's blend, depth-stencil and rasterizer descriptions, and one object
// per distinct description, kept for the whole run.
//
// Each cache is a hash table of 8,192 buckets and entries keyed by a 32-bit
// hash of the description. Two different descriptions may share a key, so
// an entry keeps its description and a hit compares it: a colliding
// description gets an object of its own (entered when an entry is free).
// A full cache still answers a new object, without keeping it: each later
// lookup of that description then creates one again. One lock guards the
// three caches; any thread may look up.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_state_values.h"
#include "platform/gpu/gpu.h"

constexpr int32_t RL_STATE_CACHE_ENTRIES = 8192;

/// h = h x 17 + word over the description's 32-bit words, then h x 23 (all
/// modulo 2^32).
uint32_t rl_state_desc_key(const void* desc, uint32_t word_count);
template <class Desc>
uint32_t rl_state_desc_key(const Desc& desc)
{
    static_assert(sizeof(Desc) % 4 == 0);
    return rl_state_desc_key(&desc, sizeof(Desc) / 4);
}

/// The descriptions of a block of render-state values.
void rl_blend_desc_from_values(const uint32_t values[RL_RENDER_STATE_COUNT], gpu::BlendDesc* out);
void rl_depth_stencil_desc_from_values(const uint32_t values[RL_RENDER_STATE_COUNT], gpu::DepthStencilDesc* out);
void rl_rasterizer_desc_from_values(const uint32_t values[RL_RENDER_STATE_COUNT], gpu::RasterizerDesc* out);

/// The state object of the values' description, created on first use (no
/// reference is added for the caller); null when the device refuses.
gpu::BlendState* rl_blend_state_get(const rl_render_state_block* values);
gpu::DepthStencilState* rl_depth_stencil_state_get(const rl_render_state_block* values);
gpu::RasterizerState* rl_rasterizer_state_get(const rl_render_state_block* values);

/// The object of a description itself (the lookups above build it from the
/// values).
gpu::BlendState* rl_blend_state_for(const gpu::BlendDesc& desc);
gpu::DepthStencilState* rl_depth_stencil_state_for(const gpu::DepthStencilDesc& desc);
gpu::RasterizerState* rl_rasterizer_state_for(const gpu::RasterizerDesc& desc);

/// Releases every object of the three caches and empties them.
void rl_state_objects_release_all();
/// Objects entered in each cache (blend, depth-stencil, rasterizer).
int32_t rl_state_object_count(int32_t cache);
