#include "game/interface/ingame/ingame_menu_state.h"

#include "game/gamewide/game_state.h"

void ingame_menu_state_register()
{
    game_state_register(GAME_STATE_INGAME_MENU, game_state_callbacks{}, false);
}
