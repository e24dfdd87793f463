#include "game/gamewide/coop_settings.h"

#include <cstring>

#include "game/gameplay/notoriety/lockdown.h"
#include "game/interface/hud/friendly_fire_hud.h"
#include "game/interface/hud/hud_messages.h"
#include "game/interface/localization/localization.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_core_global_sync.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_game/coop_dialog.h"
#include "game/multi/multi_game/coop_session.h"

namespace {

int32_t g_join_type = COOP_SETTING_DEFAULT;
int32_t g_friendly_fire = COOP_SETTING_DEFAULT;
// The synced settings: the live values, and what the partner last sent,
// which is checked before it becomes live.
uint8_t g_quellers_hated = 0;
uint8_t g_grisk_active = 0;
uint8_t g_grisk_notoriety = 0;
int32_t g_friendly_fire_received = 0;
uint8_t g_quellers_hated_received = 0;
uint8_t g_grisk_active_received = 0;
uint8_t g_grisk_notoriety_received = 0;
bool g_starting_live = false;
bool g_starting_syslink = false;

constexpr const char* k_friendly_fire_text_ids[] = {"COOP_FREINDLY_FIRE_OFF", "COOP_FREINDLY_FIRE_ON",
                                                    "COOP_FREINDLY_FIRE_LIGHT"};
constexpr const char16_t* k_friendly_fire_texts[] = {
    u"Friendly fire turned off!\nYou can no longer damage your partner.",
    u"Friendly fire turned on!\nYou can now damage your partner.",
    u"Friendly fire light turned on!\nYou can now deal some damage to your partner."};
constexpr float COOP_MESSAGE_SECONDS = 5.0f;

void coop_friendly_fire_received(void* buffer)
{
    int32_t value = 0;
    std::memcpy(&value, buffer, sizeof(value));
    // The value picks one of three texts: anything else is the partner's
    // fault and changes nothing.
    if (value < 0 || value > 2 || value == g_friendly_fire) {
        return;
    }
    g_friendly_fire = value;
    hud_message_params params;
    params.time = COOP_MESSAGE_SECONDS;
    hud_message_show(localization_get_string_w(k_friendly_fire_text_ids[value], k_friendly_fire_texts[value]), nullptr,
                     params);
    friendly_fire_hud_update();
}

void coop_flag_received(uint8_t* live, const void* buffer)
{
    *live = *static_cast<const uint8_t*>(buffer) != 0 ? 1 : 0;
}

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
    g_quellers_hated = 0;
    g_grisk_active = 0;
    g_grisk_notoriety = 0;
}

void gameplay_quellers_hated_set(int32_t value)
{
    g_quellers_hated = value != 0 ? 1 : 0;
}

int32_t gameplay_quellers_hated_get()
{
    return g_quellers_hated;
}

void gameplay_grisk_active_set(int32_t value)
{
    g_grisk_active = value != 0 ? 1 : 0;
}

int32_t gameplay_grisk_active_get()
{
    return g_grisk_active;
}

void gameplay_grisk_notoriety_set(int32_t value)
{
    g_grisk_notoriety = static_cast<uint8_t>(value);
    grisk_notoriety_changed();
}

void grisk_notoriety_changed()
{
    // The script interior "LOCKDOWN_NOTORIETY" takes the value as its active
    // state once named objects and script interiors exist; until then there
    // is no such object to tell.
    lockdown_set(g_grisk_notoriety != 0);
}

int32_t gameplay_grisk_notoriety_get()
{
    return g_grisk_notoriety;
}

const char* coop_friendly_fire_text_id(int32_t value)
{
    return value >= 0 && value <= 2 ? k_friendly_fire_text_ids[value] : nullptr;
}

void gameplay_synced_settings_register()
{
    if (multi_is_host_or_offline()) {
        multi_global_sync_register("murrow_pell", &g_friendly_fire, sizeof(g_friendly_fire), true, nullptr);
        multi_global_sync_register("grisk_active", &g_grisk_active, 1, true, nullptr);
        multi_global_sync_register("grisk_notoriety", &g_grisk_notoriety, 1, true, nullptr);
        multi_global_sync_register("quellers_hated", &g_quellers_hated, 1, true, nullptr);
        return;
    }
    g_friendly_fire_received = g_friendly_fire;
    multi_global_sync_register("murrow_pell", &g_friendly_fire_received, sizeof(g_friendly_fire_received), false,
                               coop_friendly_fire_received);
    multi_global_sync_register("grisk_active", &g_grisk_active_received, 1, false,
                               [](void* buffer) { coop_flag_received(&g_grisk_active, buffer); });
    multi_global_sync_register("grisk_notoriety", &g_grisk_notoriety_received, 1, false, [](void* buffer) {
        g_grisk_notoriety = *static_cast<const uint8_t*>(buffer);
        grisk_notoriety_changed();
    });
    multi_global_sync_register("quellers_hated", &g_quellers_hated_received, 1, false,
                               [](void* buffer) { coop_flag_received(&g_quellers_hated, buffer); });
}

bool game_dialog_present()
{
    return coop_dialog_open();
}

void game_online_callbacks_register()
{
    // Nothing to register yet: the multiplayer core reports no online status
    // changes, and the profile notices a new signed-in user itself on its
    // next idle pass.
}
