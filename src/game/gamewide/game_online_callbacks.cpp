#include "game/gamewide/game_online_callbacks.h"

void game_online_callbacks_register() {}
