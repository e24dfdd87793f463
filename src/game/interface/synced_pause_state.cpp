#include "game/interface/synced_pause_state.h"

#include "game/gamewide/game_state.h"

void synced_pause_state_register()
{
    game_state_register(GAME_STATE_SYNCED_PAUSE, game_state_callbacks{}, false);
}

void synced_pause_frame() {}
