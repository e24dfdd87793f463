#include "game/objects/humans/player_level.h"

void player_level_flag_clear() {}

void human_lists_level_start() {}

void income_timer_start() {}

void player_customization_refresh_all() {}

void character_stream_mark_all_for_release() {}

void character_stream_release_marked() {}

void player_customization_level_end() {}

hood* player_get_current_hood(const player* /*target*/)
{
    return nullptr;
}

void player_set_current_hood(player* /*target*/, hood* /*current*/) {}
