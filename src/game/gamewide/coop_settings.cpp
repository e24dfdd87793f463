#include "game/gamewide/coop_settings.h"

#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_game/coop_session.h"

namespace {

int32_t g_join_type = COOP_SETTING_DEFAULT;
int32_t g_friendly_fire = COOP_SETTING_DEFAULT;
bool g_starting_live = false;
bool g_starting_syslink = false;

// A session exists and another machine hosts it.
bool coop_on_client()
{
    return multi_session_get_current() != nullptr && !multi_is_host_or_offline();
}

}  // namespace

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

void coop_starting_live_set(bool starting)
{
    g_starting_live = starting;
    if (starting) {
        g_starting_syslink = false;
    }
}

void coop_starting_syslink_set(bool starting)
{
    g_starting_syslink = starting;
    if (starting) {
        g_starting_live = false;
    }
}

bool coop_starting_live()
{
    return g_starting_live;
}

bool coop_starting_syslink()
{
    return g_starting_syslink;
}

bool coop_client_or_starting()
{
    return coop_on_client() || g_starting_live || g_starting_syslink;
}

bool coop_host_idle()
{
    return multi_session_get_current() != nullptr && multi_is_host_or_offline() && !g_starting_live &&
           !g_starting_syslink;
}

void coop_settings_reset()
{
    g_join_type = COOP_SETTING_DEFAULT;
    g_friendly_fire = COOP_SETTING_DEFAULT;
    g_starting_live = false;
    g_starting_syslink = false;
}

void gameplay_synced_settings_register() {}
