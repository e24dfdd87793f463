#include "game/interface/hud/async_teleport.h"

#include "game/gamewide/game_state.h"

void async_teleport_register()
{
    game_state_register(GAME_STATE_TELEPORT, game_state_callbacks{}, false);
}

void async_teleport_frame() {}
