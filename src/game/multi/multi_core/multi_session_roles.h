// What game code asks of the session about this machine's role: its machine
// index, whether it has the authority (it hosts the session, or plays
// without one), whether a co-op game with a partner runs, and the session
// settings the co-op join type goes into.
//
// For now sessions are not created or modified here: the settings are the
// defaults and every change is refused (2), as on a guest. Main thread only.
#pragma once

#include <cstdint>

struct multi_session;

// The current session's local connection's machine index; 0 outside a
// session.
uint8_t multi_get_local_machine_index();
// True with no current session, or when the current session's host
// connection is its local connection: single player and the host decide.
bool multi_is_host_or_offline();
// True while the current session is started and has a member besides this
// machine.
bool multi_is_coop_active();

// Results of multi_session_set_settings.
constexpr int32_t MULTI_SETTINGS_ACCEPTED = 1;
constexpr int32_t MULTI_SETTINGS_REFUSED = 2;

struct multi_session_settings {
    int32_t join = 0;  // 0 open, 1 friends, 3 private
};

// A copy of the session's settings.
multi_session_settings multi_session_get_settings(const multi_session* session);
// Stores new settings on the host of a created session; for now always
// MULTI_SETTINGS_REFUSED.
int32_t multi_session_set_settings(multi_session* session, const multi_session_settings* settings);
