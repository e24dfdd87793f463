#include "game/gamewide/gameplay_state.h"

#include "game/gameplay/horde_mode/horde_mode.h"
#include "game/level/level_settings.h"
#include "game/missions/missions_level.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_game/coop_session.h"
#include "lib/jolib/util/strings/string_util.h"

namespace {

int32_t g_join_type = COOP_SETTING_DEFAULT;
int32_t g_friendly_fire = COOP_SETTING_DEFAULT;

}  // namespace

bool game_is_in_opening()
{
    constexpr uint32_t opening_flags = LEVEL_SETTINGS_FLAG_NEW_GAME | LEVEL_SETTINGS_FLAG_RESTORE;
    return string_has_prefix_nocase(world_loaded_name(), "kmz_city") && !horde_mode_is_on() &&
           (level_settings_get()->flags & opening_flags) != 0 && mission_story_forced();
}

void gameplay_synced_settings_register() {}

void coop_join_type_set(int32_t kind)
{
    if (!multi_is_host_or_offline() || kind == g_join_type) {
        return;
    }
    const int32_t previous = g_join_type;
    g_join_type = kind;
    multi_session* const session = multi_session_get_current();
    if (session == nullptr) {
        return;
    }
    const bool open_friends_switch = (previous == 0 && kind == 1) || (previous == 1 && kind == 0);
    if (session->state <= 1 && !open_friends_switch) {
        coop_session_kind_report(kind, false);
    }
    multi_session_settings settings = session->description.settings;
    settings.permission = coop_join_type_session_value(kind);
    multi_session_modify(session, &settings);
}

int32_t coop_join_type_get()
{
    return g_join_type;
}

int32_t coop_join_type_session_value(int32_t kind)
{
    switch (kind) {
        case 1:
            return 1;
        case 2:
            return 3;
        default:
            return 0;
    }
}

void coop_friendly_fire_set(int32_t value)
{
    if (multi_is_host_or_offline()) {
        g_friendly_fire = value;
    }
}

int32_t coop_friendly_fire_get()
{
    return g_friendly_fire;
}

void coop_settings_reset()
{
    g_join_type = COOP_SETTING_DEFAULT;
    g_friendly_fire = COOP_SETTING_DEFAULT;
}
