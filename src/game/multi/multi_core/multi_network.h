// Network start-up, shutdown and the per-pass tick of the network layer,
// and the small entry points the rest of the game calls outside a session.
#pragma once

#include <cstdint>

#include "platform/online/online_sdk.h"

struct online_user_id;
struct multi_session_description;

// The UDP port the transport binds (4200 by default; 0 lets the system
// choose, so that several instances can run on one machine). Before
// multi_network_start.
void multi_set_udp_port(uint16_t port);

// Once: the online platform, the transport with its socket and queue, the
// receive thread. Main thread.
void multi_network_start();
void multi_network_stop();
bool multi_network_started();
// Once per main-loop pass: applies a changed controller choice and ticks
// the online platform (where online completions run).
void multi_network_tick();

int32_t multi_get_active_controller();
void multi_set_active_controller(int32_t controller);
using multi_mode_callback = void (*)();
// At most 4 callbacks; one already listed is not added again.
bool multi_add_mode_callback(multi_mode_callback callback);

bool multi_online_available();
bool multi_online_platform_exists();
online_platform multi_online_platform();
bool multi_member_count_valid(int32_t count);

// The local user's name into `buffer` (`capacity` characters, always
// terminated): the online display name, or when there is none the
// localized default name cut to fit. False only for a null buffer.
bool multi_get_local_player_name(char16_t* buffer, uint32_t capacity);
// Sends the telemetry event "achievement" with the name; nothing for null.
void multi_report_achievement(const char* achievement_name);

// Forwards to the online glue (whether the user is logged in:
// multi_online_user_is_logged_in, multi_online.h).
// 0 open, 1 moderate, 2 strict, 3 unknown (also without online services).
int32_t multi_get_nat_type();
// Invites the user to the current session when it is joinable and the
// user is not already a member; false when no invitation went out.
bool multi_send_invite(const online_user_id* user);
// Takes the pending join request (an accepted invitation or a chosen
// friend) into `out` (multi_join_request_take); false when there is none.
bool multi_take_join_request(multi_session_description* out);
bool multi_invite_dialog_open();
bool multi_join_from_invite();
void multi_set_join_request_flag(bool value);
bool multi_join_request_flag();
