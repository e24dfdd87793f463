#include "game/gamewide/gameplay_events.h"

#include "game/interface/player_customize/player_creation.h"
#include "game/stats/stats.h"

void* gameplay_slot_event(int32_t event, const gameplay_event_args& args)
{
    const gameplay_event_callback callback = gameplay_slot_event_callback(event);
    return callback != nullptr ? callback(args) : nullptr;
}

void gameplay_character_created()
{
    stats_show_damaged_notice();
    player_creation_close(true);
    player_creation_flag_clear();
}
