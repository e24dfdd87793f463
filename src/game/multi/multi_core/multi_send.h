// Queueing one message for every member of a session, and the direction
// rule every send obeys. The send pass itself (timers, bandwidth shares)
// comes with the send-pass work.
#pragma once

#include "game/multi/multi_core/multi_packet.h"

struct multi_session;

// The direction rule for sending, with the local connection of the target's
// session (null when there is none): host-to-client types only from the
// host, client-to-host types only from a machine that is not the host, the
// others always. It mirrors the receiving rule.
bool multi_type_allows_send(const multi_packet_type* type, const multi_connection* local);

// To every remote connection of the session's ring whose direction rule
// allows the type: unreliably, or reliably without a delivery callback (the
// reliable form also needs the connection in a state of 2 or below and a
// message that fits its delivery class).
void multi_session_queue_unreliable_all(multi_session* session, multi_packet* packet);
void multi_session_queue_reliable_all(multi_session* session, multi_packet* packet);

// Shares the upload budget among the connections again, after one was set
// up, re-addressed or released or a member asked for less. For now the
// connections keep the figures of their set-up: the send pass that shares
// the budget comes with the send-pass work.
void multi_share_bandwidth();
