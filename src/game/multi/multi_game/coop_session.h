// The co-op game layer as the multiplayer core calls it: its start and stop
// with the core, its per-pass work, its synced system, joining a found
// session, its reactions to the session's end and its report of the session
// kind. For now the layer keeps no game of its own: start, stop and the pass
// do nothing, it has no synced system (so replication stays off), a join by
// description is only recorded, and the notices are not shown.
#pragma once

#include <cstdint>

struct multi_session;
struct multi_session_description;
struct synced_system;

// Run by the core's start (once per start) and stop.
void multi_game_begin();
void multi_game_end();
// The layer's synchronisation, once per network pass.
void coop_pass();
// The co-op synced system (member game states): the current session's
// synced system of this id, null while there is none. The co-op layer will
// start it; for now the headless node and the tests do.
constexpr uint8_t COOP_SYNCED_SYSTEM_ID = 16;
synced_system* coop_synced_system_get();

// Starts joining the session of the description: for now it becomes the
// pending join target, which the headless node and the tests take.
void coop_join_by_description(const multi_session_description* description);
// Takes the pending join target into `out`; false when there is none.
bool coop_take_pending_join(multi_session_description* out);

// False: the layer does not prepare joining another game yet.
bool multi_join_preparing();
// False: there is no co-op session screen to rejoin from yet.
bool multi_rejoining_from_session_screen();

// This machine was removed from the current session.
void coop_member_removed(multi_session* session);
// Leaves the co-op game when the player leaves for the title (for now the
// layer keeps no game: nothing).
void coop_session_leave();
// Shows the co-op session-ended notice: code 1, 6 or 7.
void coop_session_end_notice(int32_t code);
// Reports the session kind for a join type: "private" for 2 or "open" on
// the host (flag clear), else "joined".
void coop_session_kind_report(int32_t join_type, bool flag);
