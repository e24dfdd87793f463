// Replication entries and net ids: how the machines of a session name the
// replicated objects they share and which machine controls each. A net id is
// (creating connection index << 12) | a counter from 1 to 4,094; 0 names
// nothing. Only net ids travel on the wire, never handles.
//
// For now the entries are records of net id, type, controller and bound
// object, made only through object_create_net_entry_with_id (tests and the
// replication engine's later work): no announcement, state or hand-over.
// Main thread only.
#pragma once

#include <cstdint>

#include "game/objects/object_handle.h"

class base_object;
struct multi_connection;

constexpr uint16_t DC_NET_ID_INVALID = 0;
constexpr uint8_t DC_CONTROLLER_NONE = 255;
constexpr uint32_t DC_ENTRY_CAPACITY = 650;

/// One replicated object's entry (the fields the object model reads).
struct dc_master_object {
    uint16_t net_id;
    uint8_t type_id;           // the replication type
    uint8_t controller_index;  // connection index of the controlling machine; 255 none
    object_handle object_key;  // the bound object, 0 when unbound
    bool in_use;
};

struct dc_baseline;

/// One entry's state towards one member connection (the local one
/// included): what that machine acknowledged, whether it has the object,
/// the history of snapshots and the update scheduler's counters.
struct dc_object_state {
    uint32_t ack_time;         // session ms of the acknowledged baseline
    uint8_t ack_id;            // 255: none
    uint8_t create_flags;      // bit 0: a dc_create went to that connection
    uint8_t presence_flags;    // bit 0: that machine has the object (local: bound)
    uint8_t next_baseline_id;  // 0..254
    uint32_t last_update_time;
    uint32_t baseline_count;
    dc_baseline* history;  // newest first
    float score;
    uint8_t waiting[16];  // per field: builds it was left out of
    dc_master_object* entry;
    multi_connection* connection;
};

// Whether this machine controls the object: true for null and for an object
// without entry, for controller 255 and when no session is current;
// otherwise whether the controller is the local connection.
bool object_is_owned_locally(const base_object* object, bool ignore_holds = false);
// The connection of the controlling machine (the local connection for an
// object without entry); null for controller 255 or without a session.
multi_connection* object_get_owner_connection(const base_object* object);
// The object's net id in `out` (0 for null or an object without entry);
// returns `out`.
uint16_t* object_get_net_id(uint16_t* out, const base_object* object);
// The same by handle, pending objects included.
uint16_t* handle_get_net_id(uint16_t* out, object_handle handle);
// The handle bound to the entry of that net id, OBJECT_HANDLE_NONE when none.
object_handle object_from_net_id(uint16_t net_id);
// When the object has no entry: a new entry with that net id and type,
// controlled by the local connection (255 without a session), bound to the
// object. Null when the net id is 0 or taken, or no entry is free.
dc_master_object* object_create_net_entry_with_id(uint8_t type_id, base_object* object, uint16_t net_id);
// Frees the object's entry, when it has one.
void object_release_net_entry(base_object* object);
// Binds the entry to the object of that handle.
void dc_entry_bind_handle(dc_master_object* entry, object_handle handle);
// The entry of a net id, or null.
dc_master_object* dc_find_by_net_id(uint16_t net_id);

constexpr uint16_t DC_NET_ID_COUNTER_LAST = 4094;
// The next free net id of the connection index: (index << 12) | the
// process-wide counter (1..4,094, then 1 again), passing over ids in use
// and, while a clip plays back, the clip player's reserved id. 0 when every
// id of the index is in use or the index is 16 or more.
uint16_t dc_net_id_alloc(uint8_t index);
// Sets the counter (1..4,094): the core's reset and tests.
void dc_net_id_set_counter(uint16_t value);
