// What the members tell each other about themselves: "upd_conn" (index,
// player net id, voice flag, announced rate), "upd_state" (the member
// state value the session follows, or a request for it) and the host's
// link-quality report "badcon"; and "conn_left", a member leaving.
//
// Bodies (little-endian, bit-stream packing):
//   upd_conn:  u8 index | u16 player net id | 1 bit voice | u32 rate
//   upd_state: s8 kind (0 value, 1 request) | kind 0: u32 value
//   badcon:    u16 link flags (bit i: member i loses too many datagrams)
#pragma once

#include <cstdint>

#include "game/multi/multi_core/multi_packet.h"
#include "game/objects/object_handle.h"

constexpr int32_t MULTI_LINK_FLAG_MS = 4000;

// Handlers; each ignores a sender without a connection.
//
// A member may describe itself; only the session's host may describe
// others, so one member cannot rewrite another's player or rate.
void multi_upd_conn_handler(multi_packet* packet, multi_sender* sender);
void multi_upd_state_handler(multi_packet* packet, multi_sender* sender);
void multi_badcon_handler(multi_packet* packet, multi_sender* sender);

// "conn_left": u8 member index | s8 reason. The member's state becomes the
// reason. A member may announce only its own leaving; the host may end any
// member.
void multi_conn_left_handle_message(multi_packet* packet, multi_sender* sender);

// Sends "upd_conn" describing the connection to every other member of its
// session that is in a state of 2 or below and is not the local one.
void multi_connection_send_member_info(multi_connection* connection);

// The link-maintenance messages (bodies little-endian):
//   qos:      u32 rate, bits per second (stored only)
//   bw_info:  u32 budget, bits per second (the sender's announced rate)
//   snd_lmt:  empty (the receiver announces its receive rate)
//   down_lmt: u32 receive rate, bytes per second (the sender's wanted rate)
void multi_qos_handler(multi_packet* packet, multi_sender* sender);
void multi_bw_info_handler(multi_packet* packet, multi_sender* sender);
void multi_snd_lmt_handler(multi_packet* packet, multi_sender* sender);
void multi_down_lmt_handler(multi_packet* packet, multi_sender* sender);
// "down_lmt" with this machine's receive rate to every member of the
// current session.
void multi_send_down_limit();

// Sends "upd_state" kind 0 with the value to one connection.
void multi_send_state_value(multi_connection* to, uint32_t value);

constexpr uint32_t MULTI_SILENT_MS = 5000;      // not heard from for longer: silent
constexpr uint32_t MULTI_TIMED_OUT_MS = 10000;  // longer still: timed out (state 8)
constexpr uint32_t MULTI_NAME_CHARS = 64;

// Liveness on the real-time clock: a state above 2 is not alive, a member
// being set up (2) always is; silence above 10 s times the member out
// (state 8, the session told); else alive while heard within 5 s.
bool multi_connection_check_alive(multi_connection* connection);
// Unacknowledged / all over the send records before the current one that
// are not excluded and older than 1 s; 0 with fewer than 20 of them.
float multi_connection_loss_ratio(const multi_connection* connection);
// Bits per second sent: mode 0 every record, mode 1 acknowledged records
// and those younger than 1 s. The local connection sums every remote
// connection in state 0 or 1.
uint32_t multi_connection_bit_rate(const multi_connection* connection, int32_t mode);
// Flag bit i for the noted loss ratio of member i when it lies more than
// 0.05 above the average of the noted ratios, or above 0.15.
uint16_t multi_link_flags(const float ratio[2], const bool noted[2]);
// The link flags (bit i: member i loses too many datagrams): stored for the
// local connection (4 s), sent as "badcon" to a remote one.
void multi_connection_report_link(multi_connection* connection, uint32_t leftover);
// A member's data as the join messages carry it.
struct multi_member_data {
    uint16_t player_net_id = 0;
    uint8_t voice = 0;
    uint32_t announced_rate = 0;
};
void multi_member_data_read(multi_packet* packet, multi_member_data* out);
void multi_member_data_apply(multi_connection* connection, const multi_member_data& data);
// Member data (u16 player net id, 1 bit voice, u32 announced rate) and the
// name (at most 64 16-bit characters; a text without a terminator reads as
// empty), as the join messages carry them.
void multi_connection_read_member_info(multi_connection* connection, multi_packet* packet);
void multi_connection_read_name(multi_connection* connection, multi_packet* packet);
void multi_connection_refresh_display_name(multi_connection* connection);
// Stores a changed member state value; the local member announces it.
void multi_connection_set_state_value(multi_connection* connection, uint32_t value);
// Asks a remote member for its member state value.
void multi_connection_request_state(multi_connection* connection);
// The member's player character, or null (the object named by the player
// net id when it is a live player).
ebn_object* multi_connection_get_player(const multi_connection* connection);
