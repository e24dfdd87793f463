// Synced systems: small named agreements shared by the members of a
// session. Each member joins, starts with a one-byte value, changes it and
// stops, and every member sees the others' states through callbacks. A
// system may also elect a leader: the lowest-indexed started member that
// every member votes for and that confirms itself.
//
// All traffic is "synced_sys" (reliable, order stream 0), after the header:
//   u8 system id | s8 kind | body
//   0 joined   1 bit election | election: u8 vote, u8 agreed
//   1 left     election: u8 vote, u8 agreed
//   2 started  u8 value | election: u8 vote, u8 agreed
//   4 value    u8 value
//   5 list     (id 255) entries until a u8 255: u8 id, 1 bit election,
//              1 bit joined, joined: 1 bit started, started: u8 value,
//              election: u8 vote, u8 agreed
//   6 vote     u8 vote, u8 agreed
// The receiver applies each message to the sender's own member record.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/multi/multi_core/multi_packet.h"

class v_allocator;
struct multi_connection;
struct multi_session;
struct synced_system;

constexpr uint8_t SYNCED_SYSTEM_STATE_LIST_ID = 255;  // never a system's id
constexpr int8_t SYNCED_SYSTEM_NO_VALUE = -127;
constexpr uint8_t SYNCED_SYSTEM_NO_VOTE = 255;
constexpr uint32_t SYNCED_SYSTEM_POOL_SIZE = 10;
constexpr uint32_t SYNCED_SYSTEM_CALLBACKS = 4;

// Events (bits of a callback's mask).
enum : uint32_t {
    SYNCED_EVENT_JOINED = 1,
    SYNCED_EVENT_LEFT = 2,
    SYNCED_EVENT_VALUE = 4,
    SYNCED_EVENT_STARTED = 8,
    SYNCED_EVENT_STOPPED = 16,
    SYNCED_EVENT_LEADER_LOST = 32,
    SYNCED_EVENT_LEADER_ELECTED = 64,
    SYNCED_EVENT_ALL = 127,
};

// One member's record, indexed by connection index (5 bytes).
struct synced_system_member {
    int8_t value = SYNCED_SYSTEM_NO_VALUE;
    uint8_t joined = 0;
    uint8_t started = 0;
    uint8_t vote = SYNCED_SYSTEM_NO_VOTE;
    uint8_t agreed = SYNCED_SYSTEM_NO_VOTE;
};
static_assert(sizeof(synced_system_member) == 5);

// Called with the system, the event, the member's connection (null for a
// lost leader) and the slot's argument.
using synced_system_fn = void (*)(synced_system* system, uint32_t event, multi_connection* connection, void* argument);

struct synced_system_callback {
    synced_system_fn function = nullptr;  // null: the slot is free
    uint32_t mask = 0;
    void* argument = nullptr;
};

struct synced_system {
    uint8_t id = 0;
    bool election = false;
    synced_system_member* local_member = nullptr;
    synced_system_member* leader_record = nullptr;
    synced_system_member* members = nullptr;  // member_count records
    uint32_t member_count = 0;
    multi_connection* leader = nullptr;
    multi_session* session = nullptr;
    synced_system_callback callbacks[SYNCED_SYSTEM_CALLBACKS];
    synced_system* next = nullptr;  // in the free list or the active list
    synced_system* prev = nullptr;
    bool active = false;
};

// ---- the pool (from the multiplayer allocator, between core start and stop)
bool synced_system_pool_init(v_allocator* allocator, uint32_t system_count, uint32_t member_count);
void synced_system_pool_release();
bool synced_system_pool_ready();

// ---- one system ----
// The system of the name's id (the low byte of its checksum): joined again
// when active, otherwise set up from a free one and joined; null when none
// is free, without a session, or for the reserved id 255.
synced_system* synced_system_find_or_create(const char* name, multi_session* session, bool election);
synced_system* synced_system_find_or_create_by_id(uint8_t id, multi_session* session, bool election);
synced_system* synced_system_find(const char* name);
synced_system* synced_system_find_by_id(uint8_t id);
uint8_t synced_system_id_of(const char* name);
// False when all 4 slots are taken.
bool synced_system_add_callback(synced_system* system, synced_system_fn function, void* argument, uint32_t mask);
// Nothing unless the local member has joined and not started, or for the
// value -127.
void synced_system_start(synced_system* system, int8_t value);
// Nothing unless the local member has started, or for the value -127.
void synced_system_set_state(synced_system* system, int8_t value);
// The local member leaves; the callbacks go; the system is freed when no
// member of its session has joined. Null does nothing.
void synced_system_reset(synced_system* system);

// ---- queries (walk every connection of the session, the local one and
// non-members included; a connection without a record makes "all" false) ----
// The member's value when it has started, else 255.
uint8_t synced_system_member_value(const synced_system* system, const multi_connection* connection);
bool synced_system_member_started(const synced_system* system, const multi_connection* connection);
// True when the connection has a record in the system and has joined it.
bool synced_system_member_joined(const synced_system* system, const multi_connection* connection);
bool synced_system_all_at_least(const synced_system* system, int8_t value);
bool synced_system_all_equal(const synced_system* system, int8_t value);
bool synced_system_all_below(const synced_system* system, int8_t value);
bool synced_system_all_started(const synced_system* system);
bool synced_system_all_joined(const synced_system* system);
bool synced_system_any_joined(const synced_system* system);
bool synced_system_any_member_equal(const synced_system* system, int8_t value);
bool synced_system_any_member_below(const synced_system* system, int8_t value);
using synced_system_predicate = bool (*)(synced_system* system, multi_connection* connection, void* argument);
void synced_system_notify_each(synced_system* system, uint32_t event, synced_system_predicate predicate,
                               void* argument);

// ---- membership ----
// The full state list (kind 5) to the connection, setting its synced-state
// flag, or with a null connection to every remote member of the session
// whose flag is clear.
void synced_system_send_state_list(multi_connection* connection, multi_session* session);
void synced_system_member_added(multi_connection* connection);
void synced_system_member_removed(multi_connection* connection);

// Handler of "synced_sys".
void synced_system_handle_message(multi_packet* packet, multi_sender* sender);
