// The renderer on the null device with the game's scene over it, for the
// game's frame benchmarks; bench_stop_game_scene undoes both.
#pragma once

#include <cstdio>

#include "game/gamewide/game_scene.h"
#include "platform/gpu/null/gpu_null.h"
#include "render_lib_pc/bench_renderer.h"

// False (after saying so, with nothing left running) when either cannot be
// had: the program then has nothing to measure.
inline bool bench_start_game_scene(gpu::NullPlatform* platform)
{
    if (!bench_start_null_renderer(platform)) {
        return false;
    }
    if (!game_scene_create()) {
        std::printf("the game scene could not be made: nothing to measure\n");
        bench_stop_renderer();
        return false;
    }
    return true;
}

inline void bench_stop_game_scene()
{
    game_scene_destroy();
    bench_stop_renderer();
}
