// The co-op game layer's reactions to the session's end, as the
// multiplayer core calls them, and its report of the session kind. For now
// the layer keeps no session state, shows no notice and sends no telemetry:
// the calls do nothing.
#pragma once

#include <cstdint>

struct multi_session;

// This machine was removed from the current session.
void coop_member_removed(multi_session* session);
// Shows the co-op session-ended notice: code 1, 6 or 7.
void coop_session_end_notice(int32_t code);
// Reports the session kind for a join type: "private" for 2 or "open" on
// the host (flag clear), else "joined".
void coop_session_kind_report(int32_t join_type, bool flag);
