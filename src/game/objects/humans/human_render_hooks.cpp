#include "game/objects/humans/human_render_hooks.h"

namespace {

bool g_player_far_view = false;

}  // namespace

void player_render_thread_step() {}
void humans_scene_update() {}

bool player_far_view_active()
{
    return g_player_far_view;
}

void player_far_view_set_for_test(bool on)
{
    g_player_far_view = on;
}
