#include "game/gamewide/game_render_tasks.h"

// For now no task is registered and the preparation pass has no steps.
void frame_render_prepare()
{
    game_render_tasks_prepare();
}

void game_render_tasks_prepare() {}

void game_render_tasks_run() {}
