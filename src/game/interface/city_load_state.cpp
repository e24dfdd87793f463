#include "game/interface/city_load_state.h"

#include "game/gamewide/game_state.h"

void city_load_state_register()
{
    game_state_register(GAME_STATE_CITY_LOAD, game_state_callbacks{}, false);
}

void city_load_render_frame() {}
