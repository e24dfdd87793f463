// Global sync: small named memory blocks shared with the other machines of
// the co-op session. The owner registers its live buffer; the others
// register a buffer of their own and a callback that runs whenever new
// contents arrive. Only changed bytes travel ("global", type 32: kind 0
// full, 1 update, 2 announce, 3 withdraw), in the byte-delta coding of the
// field compressors. Blocks live in the page pool "synced_resource"
// (118,784 bytes, 1,024-byte pages) while a world is loaded in co-op;
// membership rides on the synced system of the same name.
//
// Peers are untrusted: updates and withdrawals are taken only from the
// block's owner; full and announce entries only for a block without owner
// or owned by the sender, and never for a block this machine owns. Blocks
// are at most 255 bytes (one length byte on the wire). Main thread only.
#pragma once

#include <cstdint>

struct multi_connection;
struct multi_packet;
struct multi_sender;

constexpr uint64_t GLOBAL_SYNC_POOL_BYTES = 0x1D000;
constexpr uint32_t GLOBAL_SYNC_PAGE_BYTES = 1024;
constexpr uint32_t GLOBAL_SYNC_MAX_LENGTH = 255;
constexpr uint8_t GLOBAL_SYNC_NO_OWNER = 255;

enum global_sync_kind : uint32_t {
    GLOBAL_SYNC_FULL = 0,
    GLOBAL_SYNC_UPDATE = 1,
    GLOBAL_SYNC_ANNOUNCE = 2,
    GLOBAL_SYNC_WITHDRAW = 3,
};

using global_sync_callback = void (*)(void* receiver_buffer);

struct global_sync_block {
    uint16_t id;  // low 16 bits of checksum_str(name)
    uint8_t owner;
    uint64_t length;
    uint8_t* data;  // the record's copy, right after the record
    void* receiver;
    global_sync_callback callback;
    const void* source;  // on the owner: the live buffer
    uint8_t* baselines;  // on the owner: one copy per connection index
    global_sync_block* next;
    global_sync_block* previous;
};

// What global sync did (tests and the node's report).
struct global_sync_counters {
    uint32_t messages_sent;
    uint32_t updates_unchanged;  // send_updates calls that found nothing changed
    uint32_t entries_refused;    // peer entries dropped by the sender and role checks
};

// Creates the pool from the multiplayer allocator and joins and starts
// "synced_resource" in the current session with value 0; nothing when the
// allocation fails.
void global_sync_init();
void global_sync_shutdown();
// Registers a block of `length` bytes (1..255). As owner the buffer is the
// live source and is announced; otherwise it receives new contents and the
// callback runs after each. False when no block could be had (pool full, a
// bad length, or owning a name that exists here as a received block).
bool multi_global_sync_register(const char* name, void* buffer, uint64_t length, bool owner,
                                global_sync_callback callback);
void multi_global_sync_unregister(const char* name, bool tell_peers);
void global_sync_poll();
void global_sync_send_updates(multi_connection* connection);
void global_sync_send_all(multi_connection* connection);
// Handler of "global".
void global_sync_handle_message(multi_packet* packet, multi_sender* sender);

global_sync_block* global_sync_find(uint16_t id);
// The block registered under the name (its id is the name's checksum).
global_sync_block* global_sync_find_by_name(const char* name);
const global_sync_counters& global_sync_get_counters();
