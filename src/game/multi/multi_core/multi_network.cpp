#include "game/multi/multi_core/multi_network.h"

#include "game/interface/localization/localization.h"
#include "game/multi/multi_core/multi_invites.h"
#include "game/multi/multi_core/multi_online.h"
#include "game/multi/multi_core/multi_receive.h"
#include "game/multi/multi_core/multi_transport.h"
#include "game/multi/multi_game/multi_game_requests.h"
#include "tkonline/telemetry/game_telemetry.h"

namespace {

constexpr uint32_t MODE_CALLBACKS = 4;

bool g_network_started = false;
// Whether the last join request taken came from an invitation.
bool g_join_from_invite = false;
bool g_join_request_flag = false;
uint16_t g_udp_port = MULTI_DEFAULT_PORT;
int32_t g_active_controller = -1;
multi_mode_callback g_mode_callbacks[MODE_CALLBACKS] = {};
uint32_t g_mode_callback_count = 0;

}  // namespace

void multi_set_udp_port(uint16_t port)
{
    g_udp_port = port;
}

void multi_network_start()
{
    if (g_network_started) {
        return;
    }
    g_mode_callback_count = 0;
    // The online platform, once per process; without online services (the
    // null SDK) there is none and LAN play goes on over UDP.
    multi_eos_platform_init();
    if (g_udp_port == 0) {
        transport_init_any_port(nullptr);
    } else {
        transport_init(nullptr, g_udp_port, g_udp_port);
    }
    multi_thread_start();
    multi_game_reset_request();
    g_network_started = true;
}

void multi_network_stop()
{
    if (!g_network_started) {
        return;
    }
    multi_thread_stop();
    transport_shutdown();
    multi_online_shutdown();
    g_network_started = false;
}

bool multi_network_started()
{
    return g_network_started;
}

void multi_network_tick()
{
    multi_online_tick();
    multi_game_tick();
}

int32_t multi_get_active_controller()
{
    return g_active_controller;
}

void multi_set_active_controller(int32_t controller)
{
    g_active_controller = controller;
}

bool multi_add_mode_callback(multi_mode_callback callback)
{
    if (callback == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < g_mode_callback_count; ++i) {
        if (g_mode_callbacks[i] == callback) {
            return true;
        }
    }
    if (g_mode_callback_count == MODE_CALLBACKS) {
        return false;
    }
    g_mode_callbacks[g_mode_callback_count++] = callback;
    return true;
}

bool multi_online_available()
{
    return true;
}
bool multi_online_platform_exists()
{
    return multi_online_get_platform() != nullptr;
}
online_platform multi_online_platform()
{
    return multi_online_get_platform();
}
bool multi_member_count_valid(int32_t count)
{
    return count >= 1 && count <= 8;
}

bool multi_get_local_player_name(char16_t* buffer, uint32_t capacity)
{
    if (buffer == nullptr) {
        return false;
    }
    if (capacity == 0) {
        return true;
    }
    if (multi_online_get_display_name(buffer, capacity)) {
        buffer[capacity - 1] = 0;
        return true;
    }
    const char16_t* const name = localization_get_string_w("DEFAULT_PLAYER_NAME", u"DEFAULT_PLAYER_NAME");
    uint32_t i = 0;
    for (; name != nullptr && name[i] != 0 && i + 1 < capacity; ++i) {
        buffer[i] = name[i];
    }
    buffer[i] = 0;
    buffer[capacity - 1] = 0;
    return true;
}

void multi_report_achievement(const char* achievement_name)
{
    if (achievement_name != nullptr) {
        telemetry_send_achievement(achievement_name);
    }
}

int32_t multi_get_nat_type()
{
    return multi_online_get_nat_type();
}

bool multi_send_invite(const online_user_id* user)
{
    multi_session* const s = multi_session_get_current();
    if (user == nullptr || !multi_session_is_joinable(s, nullptr) ||
        multi_session_find_connection_by_user(s, user) != nullptr) {
        return false;
    }
    multi_online_send_invite(user);
    return true;
}

bool multi_take_join_request(multi_session_description* out)
{
    uint8_t from_invitation = 0;
    if (multi_join_request_take(out, &from_invitation) == 0) {
        return false;
    }
    g_join_from_invite = from_invitation != 0;
    return true;
}

bool multi_invite_dialog_open()
{
    return multi_invite_dialog_handle() != 0;
}

bool multi_join_from_invite()
{
    return g_join_from_invite;
}

void multi_set_join_request_flag(bool value)
{
    g_join_request_flag = value;
}

bool multi_join_request_flag()
{
    return g_join_request_flag;
}
