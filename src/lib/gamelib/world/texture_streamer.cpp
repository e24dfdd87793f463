#include "lib/gamelib/world/texture_streamer.h"

namespace {

texture_streamer g_streamer;
bool g_initialised = false;

}  // namespace

texture_streamer* texture_streamer_get()
{
    return g_initialised ? &g_streamer : nullptr;
}

void texture_streamer_init(uint32_t max_textures, uint64_t budget_bytes, v_allocator* allocator)
{
    g_streamer = texture_streamer{max_textures, budget_bytes, allocator, false};
    g_initialised = true;
}

bool texture_streamer_update()
{
    return false;
}

void texture_streamer_release_all() {}

void texture_streamer_suspend(bool suspend)
{
    g_streamer.suspended = suspend;
}
