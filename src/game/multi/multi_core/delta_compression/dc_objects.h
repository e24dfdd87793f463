// Replication entries and net ids: how the machines of a session name the
// replicated objects they share and which machine controls each. A net id is
// (creating connection index << 12) | a counter from 1 to 4,094; 0 names
// nothing. Only net ids travel on the wire, never handles.
//
// Entries and object states come from two fixed pools (650 and 1,300) set up
// by dc_register_all_types; two hash tables find an entry by net id and by
// (object key, type id). Main thread only.
#pragma once

#include <cstdint>

#include "game/objects/object_handle.h"

class base_object;
class v_allocator;
class human;
struct multi_connection;
struct dc_baseline;
struct dc_object_state;
struct dc_master_object;

constexpr uint16_t DC_NET_ID_INVALID = 0;
constexpr uint8_t DC_CONTROLLER_NONE = 255;
constexpr uint32_t DC_ENTRY_CAPACITY = 650;
constexpr uint32_t DC_OBJECT_STATE_CAPACITY = 2 * DC_ENTRY_CAPACITY;
constexpr uint32_t DC_REQUEST_SLOTS = 8;
constexpr uint8_t DC_REPLICATION_SYSTEM_ID = 1;

// Wait events raised with the entry as argument.
constexpr uint32_t DC_EVENT_ENTRY_CREATED = 8;
constexpr uint32_t DC_EVENT_ENTRY_FREED = 16;

// Entry flags.
constexpr uint8_t DC_ENTRY_REQUEST_PENDING = 0x01;
constexpr uint8_t DC_ENTRY_IN_HANDOVER = 0x02;
constexpr uint8_t DC_ENTRY_ANNOUNCED_PENDING = 0x04;  // never send dc_detach for it

using dc_request_fn = void (*)(dc_master_object* entry, uintptr_t user, bool granted);
struct dc_request_slot {
    dc_request_fn callback;
    uintptr_t user;
};

/// One replicated object's entry on this machine.
struct dc_master_object {
    uint16_t net_id;
    uint8_t type_id;           // the replication type
    uint8_t controller_index;  // connection index of the controlling machine; 255 none
    uint8_t epoch;             // advanced at each change of control; signed 8-bit compare
    uint8_t header_pending;    // per connection index: the header must go again
    uint8_t header_sent;       // per connection index: the header went at least once
    uint8_t flags;
    uint32_t create_time;  // session ms of the dc_create that made the local copy
    dc_request_slot requests[DC_REQUEST_SLOTS];
    uint32_t holds;            // local control holds
    object_handle object_key;  // the bound object, 0 when unbound
    dc_master_object* next;    // in the used or the free ring
    dc_master_object* previous;
    dc_object_state* states;  // its object states (a ring)
    bool in_use;
};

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
    dc_object_state* next;  // in the used or the free ring
    dc_object_state* previous;
    dc_object_state* entry_next;  // in the entry's ring
    dc_object_state* entry_previous;
    dc_object_state* connection_next;  // in the connection's ring
    dc_object_state* connection_previous;
};

// What the entry and object-state arrays take from the engine's pool.
constexpr uint64_t DC_ENTRY_POOL_BYTES =
    sizeof(dc_master_object) * DC_ENTRY_CAPACITY + sizeof(dc_object_state) * DC_OBJECT_STATE_CAPACITY + 64;

// ---- calls of the rest of the program ----

// Whether this machine controls the object: true for null and for an object
// without entry; otherwise the control rule (dc_entry_owned_locally).
bool object_is_owned_locally(const base_object* object, bool ignore_holds = false);
// The same for the object of the handle (pending included); true when none.
bool handle_is_owned_locally(object_handle handle, bool ignore_holds = false);
// The connection of the controlling machine (the local connection for an
// object without entry); null for controller 255 or without replication.
multi_connection* object_get_owner_connection(const base_object* object);
multi_connection* handle_get_owner_connection(object_handle handle);
// The controller index; for an object without entry the local index, or 255
// without replication synced system.
uint8_t object_get_owner_index(const base_object* object);
// The object's net id in `out` (0 for null or an object without entry);
// returns `out`.
uint16_t* object_get_net_id(uint16_t* out, const base_object* object);
// The same by handle, pending objects included.
uint16_t* handle_get_net_id(uint16_t* out, object_handle handle);
// The key bound to the entry of that net id, OBJECT_HANDLE_NONE when none.
object_handle object_from_net_id(uint16_t net_id);
base_object* base_object_from_net_id(uint16_t net_id);
bool object_is_replicated(const base_object* object);
bool handle_is_replicated(object_handle handle);
// The object's entry, or a new one with a new net id, controlled here and
// bound; null without replication synced system, while suspended (types
// other than 3 and 14), without registration or without a free entry.
dc_master_object* object_create_net_entry(uint8_t type_id, base_object* object);
// When the object has no entry: a new one with that net id, controlled here
// and bound. Null when the net id is 0 or no entry can be made.
dc_master_object* object_create_net_entry_with_id(uint8_t type_id, base_object* object, uint16_t net_id);
// Signals the freed event and detaches the object's entry (destroy flag set).
void object_release_net_entry(base_object* object);
// The same with the destroy flag clear.
void object_detach_net_entry(base_object* object);
// Signals the created event and binds the entry to the handle.
void dc_entry_bind_handle(dc_master_object* entry, object_handle handle);
void dc_entry_detach(dc_master_object* entry);
// Binds the entry the local table holds for (the object's handle, type id),
// signalling the created event; otherwise, with `create`, when the object
// has no entry and replication may create the type, makes one as
// object_create_net_entry does.
void script_object_bind_net_entry(uint8_t type_id, base_object* object, bool create);
// For types whose object is replaced by another: an object controlled here
// is first given to a member that has it (and detached, destroyed when no
// one took it); then, unless that freed the entry, the new key is stored.
void dc_entry_rebind(dc_master_object* entry, object_handle key);
// release_remote of world objects: destroys an object whose handle has no
// bits 32..47 set, otherwise detaches its entry.
void dc_release_remote_object(base_object* object);

// Holds: while above 0 the machine treats the human as its own.
void human_hold_local_control(human* h);
void human_release_local_control(human* h);
bool human_has_local_control(const human* h);

// ---- the engine's operations on entries ----

// Sets up the pools (taken once from `pool`), rings and tables
// (dc_register_all_types); false when the pool cannot hold the records.
// `shutdown` detaches every entry with the destroy flag and drops them all;
// `release` gives the records back to the pool when it can free.
bool dc_entries_init(v_allocator* pool);
void dc_entries_shutdown();
void dc_entries_release(v_allocator* pool);

dc_master_object* dc_find_by_net_id(uint16_t net_id);
dc_master_object* dc_find_by_handle(object_handle key, uint8_t type_id);
dc_master_object* dc_first_entry();
// The entry after `entry` in the used ring, null past the last.
dc_master_object* dc_next_entry(const dc_master_object* entry);
dc_object_state* dc_entry_state_for(const dc_master_object* entry, uint8_t connection_index);
dc_object_state* dc_entry_local_state(const dc_master_object* entry);
bool dc_entry_is_bound(const dc_master_object* entry);
multi_connection* dc_owner_connection(const dc_master_object* entry);
bool dc_is_applying(object_handle handle);
void dc_set_applying(object_handle handle);
bool dc_entry_in_handover(const dc_master_object* entry);
bool dc_entry_held(const dc_master_object* entry);
// The control rule applied to an entry.
bool dc_entry_owned_locally(const dc_master_object* entry, bool ignore_holds = false);
// Whether replication runs: the local member started synced system 1 with a
// value above 1.
bool dc_replication_running();
bool dc_replication_exists();
// Replication is suspended while the suspend count is above 0.
bool dc_replication_suspended();
int32_t dc_suspend_count();
void dc_set_suspend_count(int32_t count);
// Gives the entry another net id (re-entered in the net-id table).
void dc_entry_set_net_id(dc_master_object* entry, uint16_t net_id);
// dc_create_entry, but announced at once to every ready connection (or
// only marked for headers while replication is not running or suspended).
dc_master_object* dc_create_entry_announced(object_handle key, uint8_t type_id);

// Null when the type has no registration or no entry is free after a purge.
dc_master_object* dc_entry_alloc(uint16_t net_id, uint8_t type_id);
dc_master_object* dc_entry_find_or_alloc(uint16_t net_id, uint8_t type_id, uint8_t controller, uint8_t epoch);
// Null when no object state is free.
dc_object_state* dc_object_state_create(dc_master_object* entry, multi_connection* connection, uint32_t time);
void dc_object_state_free(dc_object_state* state);
void dc_entry_bind(dc_master_object* entry, object_handle key);
dc_master_object* dc_create_entry(object_handle key, uint8_t type_id);
dc_master_object* dc_create_entry_with_id(object_handle key, uint8_t type_id, uint16_t net_id);
void dc_entry_detach_object(dc_master_object* entry, bool destroy);
// Frees the entry unless a header still owes a peer or a machine has it;
// true when it was freed.
bool dc_entry_release_if_idle(dc_master_object* entry);
void dc_entry_free(dc_master_object* entry);
void dc_purge_entries();
uint32_t dc_entry_count();
uint32_t dc_entry_count_high();

constexpr uint16_t DC_NET_ID_COUNTER_LAST = 4094;
// The next free net id of the connection index: (index << 12) | the
// process-wide counter (1..4,094, then 1 again), passing over ids in use
// and, while a clip plays back, the clip player's reserved id. 0 when every
// id of the index is in use or the index is 16 or more.
uint16_t dc_net_id_alloc(uint8_t index);
// Sets the counter (1..4,094): the core's reset and tests.
void dc_net_id_set_counter(uint16_t value);
