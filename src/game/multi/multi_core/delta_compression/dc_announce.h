// Object announcements: how the members of a session learn which replicated
// objects exist, who made them, who controls them and who still has them.
// Replication lives in the replication synced system (id 1): a member's
// value is 0 while its hello exchange runs, 1 once complete, then 2..127 as
// the co-op layer ticks it; a connection is ready when its value is above 1.
//
// Every announcement carries the entry header:
//   u16 net id | u8 type id | 1 bit present | u8 controller | u8 epoch
// "dc_hello" (9):   1 bit reply | u8 generation | reply: u8 count, headers
// "dc_rupdate" (10): u8 the receiver's member value | u8 count | headers
// "dc_create" (13): u32 creation time | header | the type's creation data
// "dc_detach" (14): 1 bit destroy | header
// Peers are untrusted: a header that would create an entry must name the
// sender or nobody (255) as controller (an existing entry may also name this
// machine), and type ids must be registered here.
//
// A dc_create or dc_detach that cannot be applied yet waits as a delayed
// object event (a fixed pool of 650) under the wait name "dc_create".
// Main thread only; the delayed-event pool's lock guards only take and
// return.
#pragma once

#include <cstdint>

#include "game/objects/object_handle.h"

struct dc_master_object;
struct multi_connection;
struct multi_packet;
struct multi_sender;
struct multi_session;

constexpr uint8_t DC_MSG_HELLO = 9;
constexpr uint8_t DC_MSG_RUPDATE = 10;
constexpr uint8_t DC_MSG_CREATE = 13;
constexpr uint8_t DC_MSG_DETACH = 14;
constexpr uint32_t DC_DELAYED_EVENTS = 650;
constexpr uint32_t DC_DELAYED_DESTRUCTIONS = 1024;
constexpr uint32_t DC_DELAYED_PAYLOAD_BYTES = 516;
constexpr const char* DC_WAIT_CREATE = "dc_create";
constexpr const char* DC_WAIT_TAKE = "dc_take";

// A received announcement or control give that waits for its moment.
enum dc_delayed_kind : uint8_t {
    DC_DELAYED_CREATE = 0,
    DC_DELAYED_TOMBSTONE = 1,  // a dc_detach that came before its dc_create
    DC_DELAYED_TAKE = 2,
};
struct dc_delayed_event {
    uint32_t length;  // payload bytes
    uint16_t net_id;
    uint8_t type_id;
    uint8_t sender;  // connection index
    uint8_t kind;
    uint16_t retries;
    uint8_t payload[DC_DELAYED_PAYLOAD_BYTES];  // the message body from its first byte
};

// ---- life of replication in a session ----
// Joins the synced system of the id in the session (no election), starts it
// at 0 and sends "dc_hello" to every remote member.
void dc_start(multi_session* session, uint8_t synced_system_id);
// True when no hello exchange is pending; ends a pending one (value 1) once
// every awaited reply came.
bool dc_hello_complete();
void dc_stop();
// Advances the local member value (2..127) once it is 1 or more.
void dc_tick();
// A connection that started the replication synced system above 1.
bool dc_connection_ready(const multi_connection* connection);

// ---- suspension (loads hold back announcements) ----
void dc_suspend_begin();
// The count back at 0 re-announces what was created meanwhile.
void dc_suspend_end();
// True without replication synced system or while the count is not 0.
bool dc_is_suspended();
// True while a received dc_create's read_create runs.
bool dc_in_remote_create();

// ---- members ----
void dc_member_started(multi_connection* member);
void dc_member_ready(multi_connection* member);
void dc_member_stopped(multi_connection* member);
// When clip playback ends: this machine's records of every entry but the
// clip's reserved one go (header bits, its baselines); what it controlled
// is detached or released.
void dc_clip_cleanup();
// Removals a played-back clip asked for that wait for their copy's last
// baseline.
uint32_t dc_delayed_destruction_count();

// ---- headers ----
void dc_write_header(multi_packet* message, const dc_master_object* entry);
// Reads one header from the sender and applies it; the entry it names
// afterwards, or null (also for a header skipped as invalid).
dc_master_object* dc_apply_header(multi_packet* message, multi_connection* sender, bool destroy);
// Pending headers to the connection (nothing while suspended).
void dc_send_rupdate(multi_connection* connection);

// ---- creation and removal ----
void dc_write_create(multi_packet* message, dc_master_object* entry);
void dc_announce_create_all(dc_master_object* entry);
// Queues the object for dc_create on each remote connection of the entry
// (sent at once to a connection whose list of 400 is full).
void dc_queue_create(dc_master_object* entry, object_handle handle);
// Sends the queued dc_creates of the connection; before its datagram.
void dc_flush_creates(multi_connection* connection);
void dc_send_detach(dc_master_object* entry, bool destroy);
uint32_t dc_count_pending_creates(uint8_t type_id);
// multi_packet_send_all's filter for messages naming an object (argument:
// the object's handle as a pointer-sized value): false while the object
// waits in the connection's pending-create list.
bool dc_object_announced_to(multi_connection* connection, void* object_handle_value);
// Whether the entry's object still exists: a live base_object (pending
// excluded) for game-object types, a non-zero key for the others.
bool dc_entry_object_live(const dc_master_object* entry);

// ---- delayed events ----
// Copies the body of the message being read (from its first byte) into a
// new delayed event and registers its wait; false when no record or wait
// could be had or the body is longer than 516 bytes.
bool dc_delay_message(multi_packet* message, uint32_t body_start, dc_delayed_kind kind, uint16_t net_id,
                      uint8_t type_id, uint8_t sender, uint32_t wait_mask, const char* name);
// The poll of every delayed event's wait.
int dc_retry_event(uint32_t event, void* argument, uint64_t user_data);
// Delayed events in use (tests and reports).
uint32_t dc_delayed_event_count();

// ---- handlers ----
void dc_hello_handler(multi_packet* message, multi_sender* sender);
void dc_rupdate_handler(multi_packet* message, multi_sender* sender);
void dc_create_handler(multi_packet* message, multi_sender* sender);
void dc_detach_handler(multi_packet* message, multi_sender* sender);
