// Network start-up, shutdown and the per-pass tick of the network layer,
// and the small entry points the rest of the game calls outside a session.
#pragma once

#include <cstdint>

#include "platform/online/online_sdk.h"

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
