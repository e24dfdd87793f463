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

namespace {

bool g_mission_story_forced = false;

}  // namespace

bool mission_story_forced()
{
    return g_mission_story_forced;
}

void mission_story_forced_set(bool forced)
{
    g_mission_story_forced = forced;
}
