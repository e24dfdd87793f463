#include "lib/render_lib_pc/rl_ngen_scene_renderer.h"

#include <new>

#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_memory.h"

namespace {

rl_live_counter g_renderers;

}  // namespace

void rl_ngen_scene_renderer::release()
{
    rl_counted_release(g_renderers, this);
}

rl_ngen_scene_renderer* rl_ngen_scene_renderer_create()
{
    return rl_counted_create<rl_ngen_scene_renderer>(g_renderers, 16);
}

void rl_ngen_scene_renderer_destroy(rl_scene_renderer* renderer)
{
    if (renderer != nullptr) {
        renderer->release();
    }
}

int32_t rl_ngen_scene_renderer_live_count()
{
    return g_renderers.live.load();
}
