#include "game/multi/multi_game/session_state.h"

#include "game/gamewide/game_state.h"

void session_state_register()
{
    game_state_register(GAME_STATE_SESSION, game_state_callbacks{}, false);
}
