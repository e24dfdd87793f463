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
