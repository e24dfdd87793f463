// From the wire to the handlers: the "multi thread" that only moves UDP
// datagrams into the transport's receive queue, and, on the main thread,
// the receive pump, datagram intake, dispatch by the type's direction and
// flag rules, and in-order delivery with early messages held back.
//
// A datagram is a peer's input: it is dropped whole unless every message in
// it parses and the last one ends exactly at its length.
#pragma once

#include <cstdint>

#include "game/multi/multi_core/multi_packet.h"

struct multi_address;
struct multi_connection;

bool multi_thread_start();
void multi_thread_stop();
bool multi_thread_running();

void multi_receive_pump();
uint32_t multi_receive_datagram(const uint8_t* bytes, uint32_t length, const multi_address* from);
void multi_packet_dispatch(multi_packet* packet, multi_sender* sender, uint16_t block_id);
bool multi_stream_deliver(multi_connection* connection, multi_packet* packet);
void multi_stream_drain_held();
void multi_sender_from_connection(multi_sender* sender, multi_connection* connection);
uint32_t multi_measure_receive_rate();
