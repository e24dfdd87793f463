// Synced systems: small named agreements shared by the members of a
// session. Each member joins, starts with a one-byte value, changes it and
// stops, and every member sees the others' states.
//
// For now only the record and its member table exist, enough for sending
// to the members that joined; the pool, the "synced_sys" messages, the
// callbacks and the election come with the synced-systems work.
#pragma once

#include <cstdint>

struct multi_connection;
struct multi_session;

// One member's record, indexed by connection index.
struct synced_system_member {
    int8_t value = -127;  // -127: no value
    uint8_t joined = 0;
    uint8_t started = 0;
    uint8_t vote = 255;
    uint8_t agreed = 255;
};

constexpr uint32_t SYNCED_SYSTEM_MAX_MEMBERS = 8;

struct synced_system {
    uint8_t id = 0;
    bool election = false;
    multi_session* session = nullptr;
    uint32_t member_count = 0;  // records in use, at most SYNCED_SYSTEM_MAX_MEMBERS
    synced_system_member members[SYNCED_SYSTEM_MAX_MEMBERS];
};

// True when the connection has a record in the system and has joined it; a
// connection index at or beyond the member count has no record.
bool synced_system_member_joined(const synced_system* system, const multi_connection* connection);
