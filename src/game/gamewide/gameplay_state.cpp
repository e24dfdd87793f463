#include "game/gamewide/gameplay_state.h"

#include "game/gameplay/horde_mode/horde_mode.h"
#include "game/level/level_settings.h"
#include "game/missions/missions_level.h"
#include "lib/jolib/util/strings/string_util.h"

bool game_is_in_opening()
{
    constexpr uint32_t opening_flags = LEVEL_SETTINGS_FLAG_RESUME | LEVEL_SETTINGS_FLAG_SAVE_GAME;
    return string_has_prefix_nocase(world_loaded_name(), "kmz_city") && !horde_mode_is_on() &&
           (level_settings_get()->flags & opening_flags) != 0 && mission_story_forced();
}

// For now state 5 is not registered and its frame does nothing.
void gameplay_state_register() {}
void gameplay_frame() {}
