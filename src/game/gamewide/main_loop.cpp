#include "game/gamewide/main_loop.h"

// For now no render thread runs here; the program's main loop fills these in.
int32_t run_frame()
{
    return 0;
}
void start_render_thread() {}
void render_thread_stop() {}
