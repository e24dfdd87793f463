#include "lib/render_lib/rl_generic_floating_decal_renderer.h"

#include <atomic>
#include <cstring>

namespace {

rl_floating_decal g_floating_decals[RL_FLOATING_DECALS];
std::atomic<int32_t> g_floating_count{0};
int32_t g_floating_draws = 0;
uint32_t g_floating_mask = 0;

}  // namespace

void rl_floating_decal_renderer_clear()
{
    g_floating_count.store(0);
}

bool rl_floating_decal_renderer_add(const rl_floating_decal* records, int32_t n)
{
    if (records == nullptr || n <= 0) {
        return true;
    }
    const int32_t start = g_floating_count.fetch_add(n);
    if (start >= RL_FLOATING_DECALS) {
        g_floating_count.store(RL_FLOATING_DECALS);
        return false;
    }
    const int32_t fit = n <= RL_FLOATING_DECALS - start ? n : RL_FLOATING_DECALS - start;
    if (fit < n) {
        g_floating_count.store(RL_FLOATING_DECALS);
    }
    std::memcpy(&g_floating_decals[start], records, sizeof(rl_floating_decal) * size_t(fit));
    return fit == n;
}

int32_t rl_floating_decal_renderer_count()
{
    const int32_t n = g_floating_count.load();
    return n < RL_FLOATING_DECALS ? n : RL_FLOATING_DECALS;
}

const rl_floating_decal* rl_floating_decal_renderer_records()
{
    return g_floating_decals;
}

void rl_floating_decal_renderer_draw(uint32_t mask)
{
    ++g_floating_draws;
    g_floating_mask = mask;
}

int32_t rl_floating_decal_renderer_draw_calls()
{
    return g_floating_draws;
}

uint32_t rl_floating_decal_renderer_last_mask()
{
    return g_floating_mask;
}
