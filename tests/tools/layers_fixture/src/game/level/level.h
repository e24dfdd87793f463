#pragma once
#include "game/gamewide/game_state.h"
#include "lib/render_lib/rl_texture.h"
