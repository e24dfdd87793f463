// The join handshake and member announcements. A machine that wants to
// join sends the host "join_rel" kind 0; the host checks it, makes a
// connection for the newcomer, asks the co-op layer whether to let it in
// and then admits it (its index, the host's member data, the synced-system
// states, the other members) or refuses it with a reason.
//
// Layouts (after the header; little-endian whole bytes, bit-stream bits):
//   join_rel 0   u32 version (13) | u32 rate | u32 token | 1 bit invited |
//                address | description | user ids | member data | name |
//                32-byte content set
//   join_rel 1   u8 newcomer index | u8 member-state system id |
//                u8 host index | host ids | host member data | host name |
//                32-byte content set | u32 game clock | u32 real clock
//   join_rel 2, join_unrel 2   s8 refusal reason
//   join_unrel 3 u8 newcomer index (every 500 ms while the game decides)
//   join_rel 4   u8 count | per member: u8 index, address, user ids,
//                member data, name
//   join_rel 5   u8 index | address | user ids | member data | name
//   conn_left    u8 member index | s8 reason
//   member data  u16 player net id | 1 bit voice | u32 announced rate
//
// Peers are untrusted: the answers (kinds 1-4) count only from the host of
// the joining session while its join operation runs, a new member (5) only
// from the session's host, and a request only from a sender that has no
// connection, at a machine that hosts a listening session. On a LAN the
// requester is known by its source address, which replaces the address it
// wrote; plain UDP has no authentication, so a LAN is trusted as a whole.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/multi/multi_core/multi_packet.h"

struct multi_connection;
struct multi_session;
struct multi_session_description;

constexpr uint32_t MULTI_PROTOCOL_VERSION = 13;
constexpr uint32_t MULTI_CONTENT_SET_BYTES = 32;
constexpr int32_t MULTI_JOIN_NOTICE_MS = 500;

// Refusal reasons.
enum : int32_t {
    MULTI_REFUSE_VERSION = 3,
    MULTI_REFUSE_NOT_ALLOWED = 6,  // a mission is starting, or invitation only
    MULTI_REFUSE_NO_SESSION = 7,
    MULTI_REFUSE_FULL = 8,
    MULTI_REFUSE_BY_GAME = 9,
};

// Kinds of "join_rel" / "join_unrel".
enum : int32_t {
    MULTI_JOIN_KIND_REQUEST = 0,
    MULTI_JOIN_KIND_ADMITTED = 1,
    MULTI_JOIN_KIND_REFUSED = 2,
    MULTI_JOIN_KIND_PENDING = 3,
    MULTI_JOIN_KIND_MEMBER_LIST = 4,
    MULTI_JOIN_KIND_NEW_MEMBER = 5,
};

// Join record states.
enum : uint32_t {
    MULTI_JOIN_RECORD_NEW = 0,
    MULTI_JOIN_RECORD_WAITING = 1,
    MULTI_JOIN_RECORD_DECIDING = 2,
    MULTI_JOIN_RECORD_WITHDRAWN = 3,
    MULTI_JOIN_RECORD_REFUSED = 4,
    MULTI_JOIN_RECORD_ADMITTED = 5,
};

// The co-op layer's decision callback: event 0 a new request, 1 withdrawn.
using multi_join_decision_fn = void (*)(int32_t event, multi_connection* connection, bool invited);

// multi_join_decide operations; each acts on the first record only in the
// state it names.
enum multi_join_decision : int32_t {
    MULTI_JOIN_ACKNOWLEDGE = 0,     // 1 -> 2
    MULTI_JOIN_ADMIT_DECIDED = 1,   // 2 -> 5
    MULTI_JOIN_ADMIT = 2,           // 1 -> 5
    MULTI_JOIN_REFUSE_DECIDED = 3,  // 2 -> 4
    MULTI_JOIN_REFUSE = 4,          // 1 -> 4
};

// ---- the joining side ----
void multi_session_send_join_request(multi_session* session, uint32_t token, bool invited);
// Writes a request (kind 0) for the description from the member `local`
// (its address, member data and name); the tests and the fuzz seeds write
// theirs with any version.
bool multi_join_write_request(multi_packet* packet, const multi_session_description* description,
                              const multi_connection* local, uint32_t version, uint32_t token, bool invited);

// ---- the host's side ----
void multi_join_handle_message(multi_packet* packet, multi_sender* sender);
void multi_join_handle_request(multi_packet* packet, multi_sender* sender);
// Reads one member announcement and adds that member to the session of
// `from`; nothing for an index outside the session's or one already there.
void multi_join_add_announced_member(multi_packet* packet, multi_connection* from);
// A state above 1 becomes 0 (live); true.
bool multi_connection_make_live(multi_connection* connection);
void multi_join_refuse(const multi_address* to, int32_t reason);
void multi_join_process();
void multi_join_announce_member(multi_connection* target, multi_connection* member);
void multi_join_set_decision_callback(multi_join_decision_fn callback);
void multi_join_clear_decision_callback();
void multi_join_clear();
void multi_join_connection_removed(multi_connection* connection);
void multi_join_decide(multi_join_decision operation);
multi_connection* multi_join_pending_connection(uint32_t state);
// The state of the one join record, or -1 when the queue is empty.
int32_t multi_join_record_state();

// ---- member data ----
void multi_connection_write_member_info(multi_packet* packet, const multi_connection* connection);

// ---- leaving ----
// "conn_left" {local index, 3} to every remote member in state 0 or 1, each
// followed at once by its datagram, which carries the reliable messages
// still queued before it.
void multi_send_leave();
void multi_connection_send_left(multi_connection* connection, uint8_t index, int32_t reason);
void multi_connection_broadcast_left(multi_connection* connection, int32_t reason);
