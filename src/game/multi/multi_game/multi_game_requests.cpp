#include "game/multi/multi_game/multi_game_requests.h"

#include "game/multi/multi_game/multi_friends.h"

void multi_game_reset_request() {}

void multi_game_tick()
{
    multi_friends_tick();
}
