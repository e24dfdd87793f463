// "gameplay_changed" (message 52): the gameplay slot of one machine changed,
// and the co-op partner follows. The body, in order: the new slot (8 bits);
// four zero bytes when the new slot is an activity or a mission; when the
// slot left is an activity or a mission, the mission layer's end record.
// The host sends it to every member, a client to the host. Main thread
// only.
//
// What a partner sends is checked before anything changes: only an admitted
// member of the current session is heard (on a client, only the host), a
// slot outside 0-3 is dropped, and a message too short for everything its
// slot and the slot it leaves call for is dropped whole. On the host, a
// client's slot 3 is not a slot change: it is the client's mission start
// request (the mission and the co-op start accepted), which the mission
// layer answers; no mission starts here yet, so it changes nothing.
#pragma once

#include <cstdint>

struct multi_packet;
struct multi_sender;

// Begins the message for a change from slot `from` to slot `to`; false when
// the type is not registered.
bool gameplay_changed_write(multi_packet* packet, int32_t from, int32_t to);
// Sends a written message: to every member when this machine hosts the
// current session, else to its host; nothing without a session.
void gameplay_changed_send(multi_packet* packet);
// The handler of message 52.
void receive_gameplay_changed(multi_packet* packet, multi_sender* sender);
