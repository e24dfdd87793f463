// The floating decal renderer: decals that float free of any instance, kept
// as a list of 96-byte records the scene renderer fills each view. For now
// the list (clear, add, draw that records its call); the drawing comes with
// the world renderers' issue. Render thread; appends may come from gather
// jobs (the count is atomic).
#pragma once

#include <cstdint>

constexpr int32_t RL_FLOATING_DECALS = 1024;

/// A floating decal as the world renderers lay it out.
struct rl_floating_decal {
    uint8_t bytes[96];
};

void rl_floating_decal_renderer_clear();
/// Appends up to n records (one atomic add; past the capacity the count is
/// the capacity and only what fits is copied). False when any was dropped.
bool rl_floating_decal_renderer_add(const rl_floating_decal* records, int32_t n);
int32_t rl_floating_decal_renderer_count();
const rl_floating_decal* rl_floating_decal_renderer_records();
/// Draws the list for a view mask; for now counts its calls and remembers
/// the mask.
void rl_floating_decal_renderer_draw(uint32_t mask);
int32_t rl_floating_decal_renderer_draw_calls();
uint32_t rl_floating_decal_renderer_last_mask();
