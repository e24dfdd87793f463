// LAN session discovery. While the browser runs, this machine broadcasts a
// "ping" every second; a machine that offers a LAN session answers with a
// broadcast "pong" carrying its host name and session description. The
// browser keeps up to 64 found sessions, drops one that has not answered for
// 10 s, and joins one through the co-op layer.
//
//   ping  u32 version (13) | 7 bits 0 | 1 bit reply (0)
//   pong  u32 version (13) | 7 bits 0 | 1 bit reply (0) | host name (wide) |
//         session description
// The version is written but not checked. Main thread only.
#pragma once

#include <cstdint>

#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_session.h"
#include "lib/jolib/util/time/clocks.h"

constexpr uint32_t FINDSERVER_ENTRIES = 64;
constexpr uint64_t FINDSERVER_POOL_BYTES = 80896;
constexpr uint32_t FINDSERVER_NAME_CHARS = 128;
constexpr uint32_t FINDSERVER_TYPE_CHARS = 32;
constexpr int32_t FINDSERVER_PING_MS = 1000;
constexpr int32_t FINDSERVER_EXPIRY_MS = 10000;
constexpr int32_t LAN_PONG_MIN_MS = 100;  // at most one pong answered per 100 ms

struct findserver_entry {
    char16_t host_name[FINDSERVER_NAME_CHARS];
    char16_t type_text[FINDSERVER_TYPE_CHARS];
    timestamp expiry;  // game clock
    multi_session_description description;
    uint32_t number;
    findserver_entry* next;
    findserver_entry* prev;
};

// Starts the core, takes the pool and empties the list.
void findserver_start();
// Per pass while running: the network pass, a ping every second, expiry.
void findserver_update();
// When the pool exists: releases it, empties the list and stops the core.
void findserver_stop();
void findserver_pause();
bool findserver_running();
uint8_t findserver_count();
// The entry at that position of the found list, or null.
const findserver_entry* findserver_entry_at(uint8_t position);
// Set whenever the list changes; the front end clears it.
bool findserver_list_changed();
void findserver_clear_list_changed();
// Joins the entry whose number has the argument's low byte through the
// co-op layer; false when none matches.
bool findserver_join(uint32_t number);

void lan_send_ping(bool reply);
void lan_send_pong(const multi_address* to, const multi_session* session, bool reply);
void lan_ping_handle_message(multi_packet* packet, multi_sender* sender);
void lan_pong_handle_message(multi_packet* packet, multi_sender* sender);
// Writes a pong for the session as this machine would broadcast it.
bool lan_write_pong(multi_packet* packet, const multi_session* session);
