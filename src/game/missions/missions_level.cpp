#include "game/missions/missions_level.h"

void mission_starts_load() {}

void mission_text_clear() {}

void mission_system_init() {}

void boss_fight_reset() {}

void boss_reset() {}

void mission_flags_level_start() {}

void crowd_register() {}

void mission_system_shutdown() {}

void cutscene_table_unload() {}

bool mission_story_forced()
{
    return false;
}
