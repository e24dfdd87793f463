#include "game/missions/missions_level.h"

#include <string>

#include "lib/jolib/util/debug/call_trace.h"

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

bool mission_table_container_load(const char* /*table_name*/, const char* container_name, const char* /*package_name*/,
                                  v_allocator* /*temp_allocator*/, v_allocator* /*global_allocator*/, int32_t /*first*/,
                                  int32_t /*second*/)
{
    if (call_trace_enabled()) {
        call_trace_append(
            (std::string("mission_table_container_load ") + (container_name != nullptr ? container_name : "")).c_str());
    }
    return false;
}
