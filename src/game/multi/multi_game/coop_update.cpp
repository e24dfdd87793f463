#include "game/multi/multi_game/coop_update.h"

void coop_player_composites_update(int32_t /*kind*/) {}

void coop_clip_recorder_frame() {}

void coop_frame(int32_t /*kind*/) {}

bool coop_state_message_requested()
{
    return false;
}

void coop_state_message_send(int32_t /*state*/) {}

bool coop_join_to_existing()
{
    return false;
}

void coop_game_start() {}

void coop_game_entered() {}

void coop_game_leaving() {}

void coop_game_left() {}
