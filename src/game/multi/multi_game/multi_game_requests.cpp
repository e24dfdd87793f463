#include "game/multi/multi_game/multi_game_requests.h"

void multi_game_reset_request() {}

void multi_game_tick() {}
