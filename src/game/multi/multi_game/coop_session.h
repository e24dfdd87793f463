// The co-op game layer's reactions to the session's end, as the
// multiplayer core calls them. For now the layer keeps no session state and
// shows no notice: both calls do nothing.
#pragma once

#include <cstdint>

struct multi_session;

// This machine was removed from the current session.
void coop_member_removed(multi_session* session);
// Shows the co-op session-ended notice: code 1, 6 or 7.
void coop_session_end_notice(int32_t code);
