#include "game/gamewide/scene_post_process.h"

#include "lib/render_lib/rl_post_process_params.h"

namespace {

rl_post_process_params g_scene_post_process{};

}  // namespace

rl_post_process_params* scene_get_post_process_params()
{
    return &g_scene_post_process;
}
