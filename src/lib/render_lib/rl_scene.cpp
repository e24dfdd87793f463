#include "lib/render_lib/rl_scene.h"

#include <new>

#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_visibility_group.h"

namespace {

rl_live_counter g_scenes;

void release_group(rl_visibility_group*& group)
{
    if (group != nullptr) {
        group->release();
        group = nullptr;
    }
}

}  // namespace

rl_scene::rl_scene()
{
    rl_scene_tone_defaults(&tone);
}

rl_scene::~rl_scene()
{
    release_group(instance_group);
    release_group(light_group);
    release_group(third_group);
    if (rl_get_current_scene() == this) {
        rl_set_current_scene(nullptr);
    }
}

void rl_scene::release()
{
    g_scenes.count_out();
    rl_destroy_and_free(this);
}

rl_scene* rl_scene_create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_scene), 16);
    if (memory == nullptr) {
        return nullptr;
    }
    auto* const scene = new (memory) rl_scene();
    g_scenes.count_in();
    return scene;
}

void rl_scene_reset_draw_cache(rl_scene* scene)
{
    scene->pipeline_history = 0;
    scene->history_index = -1;
}

int32_t rl_scene_live_count()
{
    return g_scenes.live.load();
}

int32_t rl_scene_peak_count()
{
    return g_scenes.peak.load();
}
