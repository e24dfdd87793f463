// The send step of the network pass and the paths by which a finished
// message leaves: the upload budget shared among the remote connections
// (each gets 10 to 30 datagrams a second, an interval and a payload), the
// send timers that make a connection due, one datagram per due connection
// with the replication update filling the room beside the reliable
// traffic, and queueing on one connection, on every member, or outside any
// connection.
//
// Main thread only; the connection list is read under its read lock while
// the due connections and the shares are collected.
#pragma once

#include <cstdint>

#include "game/multi/multi_core/multi_packet.h"

struct multi_address;
struct multi_connection;
struct multi_session;

constexpr uint32_t MULTI_UNCONNECTED_MAX = 508;  // a message sent outside a connection is shorter
constexpr uint32_t MULTI_SHARE_DATAGRAM = 549;   // bytes per datagram the rate is chosen at
constexpr uint32_t MULTI_IP_UDP_HEADER = 28;     // counted per datagram
constexpr uint32_t MULTI_PAYLOAD_MAX = 1033;     // a payload above this is cut to it
constexpr int32_t MULTI_OTHER_SESSION_RATE = 2;  // datagrams/s of another session's connection
constexpr int32_t MULTI_OTHER_SESSION_MS = 500;

// The figures a budget of `bytes_per_second` gives one datagram stream.
struct multi_share {
    int32_t datagrams_per_second;
    int32_t interval_ms;
    int32_t payload_bytes;
};
multi_share multi_share_from_budget(uint32_t bytes_per_second);

// The direction rule for sending, with the local connection of the target's
// session (null when there is none): host-to-client types only from the
// host, client-to-host types only from a machine that is not the host, the
// others always. It mirrors the receiving rule.
bool multi_type_allows_send(const multi_packet_type* type, const multi_connection* local);

// To every remote connection of the session's ring, each with the checks of
// the one-connection forms (reliable ones without a delivery callback).
void multi_session_queue_unreliable_all(multi_session* session, multi_packet* packet);
void multi_session_queue_reliable_all(multi_session* session, multi_packet* packet);

// Shares the upload budget among the connections again (after one was set
// up, re-addressed or released, or a member asked for less).
void multi_share_bandwidth();
// Budget in bits per second: kilobits = bps / 1,024, bytes = bps / 8.
void multi_set_upload_bandwidth(uint32_t bits_per_second);
uint32_t multi_upload_bytes();
using multi_connection_send_fn = void (*)(multi_connection* connection);
void multi_set_connection_send_callback(multi_connection_send_fn callback);
// The global figures of the last share.
int32_t multi_get_datagram_payload();
int32_t multi_get_datagrams_per_second();
// The send step: shares the budget, then one datagram for each connection
// whose send timer is due, in random order.
void multi_send_pass();
// The averaged loss of the peers, 0 to 0.2 (0 when none is counted).
float multi_average_packet_loss();

// A message shorter than 508 bytes as a datagram of its own
// (00 00 FF FF + message); false when it was not sent.
bool multi_send_unconnected(const multi_address* address, multi_packet* packet);
// The same to the broadcast address on the broadcast port.
bool multi_send_broadcast(multi_packet* packet);
