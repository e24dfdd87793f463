// Sessions: one co-op game as this machine sees it. The ring of member
// connections (the local one included), which member hosts, the
// description advertised to others, the settings, the shared clocks, a
// state that moves between no session (1), created (2) and started (3), and
// a queue of operations that move it (multi_session_ops.h). Two sessions
// exist at most, from a pool; three process-wide pointers name the current
// session (the one played), the pending one (being set up) and the
// listening one (answering newcomers and LAN discovery). The host never
// migrates: when it is lost, the others leave.
//
// Requests and operations report 0 done, 1 pending (finished in a later
// pass), 2 failed. Main thread only; the pool's lock keeps the list of
// sessions consistent for the walks of the network pass.
//
// Wire forms (little-endian, bit-stream packing):
//   ident:       u32 address word | product user id text (<= 128 bytes) |
//                u64 handle word | session id text
//   description: ident | host ids | host address | u8 host index | settings
//   settings:    8 bits permission | 2 bits mode | 1 bit closed |
//                u8 max members | 8 flag bits, bit 0 first
#pragma once

#include <cstdint>

#include "game/multi/multi_core/multi_transport.h"
#include "game/multi/multi_core/online_user_id.h"
#include "lib/jolib/util/time/clocks.h"

class v_allocator;
class multi_session_operation;
struct multi_connection;
struct multi_packet;
struct multi_sender;
struct multi_session;
struct synced_system;

// Values of multi_session::state and target_state.
enum multi_session_state : uint32_t {
    MULTI_SESSION_ENDING = 0,   // being destroyed
    MULTI_SESSION_OFFLINE = 1,  // no online session
    MULTI_SESSION_CREATED = 2,
    MULTI_SESSION_STARTED = 3,
};

// Request and operation results.
enum : int32_t {
    MULTI_DONE = 0,
    MULTI_PENDING = 1,
    MULTI_FAILED = 2,
};

// Settings flag bits.
constexpr uint8_t MULTI_SESSION_FLAG_JOIN_IN_PROGRESS = 0x10;
constexpr uint8_t MULTI_SESSION_FLAG_LAN = 0x40;
constexpr int32_t MULTI_PERMISSION_PUBLIC = 0;
constexpr int32_t MULTI_PERMISSION_INVITE_ONLY = 3;
constexpr int32_t MULTI_GAME_MODE_WAVE_SURVIVAL = 1;
constexpr uint32_t MULTI_SESSION_ID_TEXT = 128;
constexpr uint32_t MULTI_SESSION_POOL_SLOTS = 2;
constexpr uint32_t MULTI_SESSION_LISTENERS = 4;
constexpr uint32_t MULTI_SESSION_OP_SLOTS = 2;
constexpr uint32_t MULTI_SESSION_OP_BYTES = 320;
constexpr int32_t MULTI_HEARTBEAT_MS = 2000;
constexpr uint32_t MULTI_CLOCK_BLEND_MS = 1000;

// Session events (bits of a listener's mask).
enum : uint32_t {
    MULTI_EVENT_CREATED = 0x1,
    MULTI_EVENT_DELETED = 0x8,
    MULTI_EVENT_UPDATE_PASS = 0x10,
    MULTI_EVENT_MODIFIED = 0x40,
    MULTI_EVENT_LEFT_MODE = 0x80,
    MULTI_EVENT_BACK_ONLINE = 0x100,
    MULTI_EVENT_MEMBER_READY = 0x400,
    MULTI_EVENT_MEMBER_SILENT = 0x800,
    MULTI_EVENT_MEMBER_NOT_READY = 0x1000,
    MULTI_EVENT_GAME_STARTED = 0x100000,
    MULTI_EVENT_GAME_ENDED = 0x200000,
    MULTI_EVENT_HOST_LOST = 0x2000000,
};

struct multi_session_settings {
    uint8_t synced_system_id = 0;  // the member-state system; not on the wire
    int32_t game_mode = 0;         // 0 campaign, 1 wave survival
    int32_t permission = 1;        // 0 public, 3 invitation only, else presence
    uint8_t closed = 1;
    uint8_t max_members = 1;
    uint8_t flags = 0x42;  // bit 4 join in progress, bit 6 LAN
};

struct multi_session_description {
    // The ident: the first four fields.
    online_product_user_id host_product_user_id = nullptr;  // null for LAN
    uint32_t address_word = 0;                              // LAN: the host's IPv4
    uint64_t handle_word = 0;
    char session_id[MULTI_SESSION_ID_TEXT] = {};
    online_user_id host_ids;
    multi_address host_address{};
    uint8_t host_index = 0;  // 255 unknown
    multi_session_settings settings;
};

using multi_session_listener_fn = bool (*)(multi_session* session, uint32_t event, void* argument, void* user);

struct multi_session_listener {
    multi_session_listener_fn callback = nullptr;  // null: empty
    void* user = nullptr;
    uint32_t mask = 0;
};

// A shared clock in milliseconds: the value shown, and the start and target
// a client blends between.
struct multi_session_clock {
    uint32_t value = 0;
    uint32_t start = 0;
    uint32_t target = 0;
};

// Storage for one operation, built in place.
struct multi_session_op_slot {
    alignas(16) uint8_t storage[MULTI_SESSION_OP_BYTES];
    multi_session_operation* operation = nullptr;  // null: free
};

struct multi_session {
    uint8_t id = 0;
    multi_session_description description;
    synced_system* member_system = nullptr;
    // The members' connections, the local one included: a circular ring
    // through multi_connection::ring_next / ring_prev, entered here.
    multi_connection* ring = nullptr;
    multi_connection* host = nullptr;
    multi_connection* local = nullptr;
    int32_t member_count = 0;
    uint32_t ready_mask = 0;
    multi_session_clock game_clock;
    multi_session_clock real_clock;
    float fraction = 0.0f;
    uint32_t last_clock_stamp = 0;
    timestamp_realtime_percent blend_timer{-1, 0};
    timestamp_realtime heartbeat_timer{-1};
    int32_t pause_count = 0;
    uint8_t link_check_flag = 0;
    timestamp_realtime link_check_timer{-1};
    uint32_t link_check_mismatch = 0;
    multi_session_listener listeners[MULTI_SESSION_LISTENERS];
    uint32_t state = MULTI_SESSION_ENDING;         // multi_session_state
    uint32_t target_state = MULTI_SESSION_ENDING;  // the state the session works toward
    uint8_t left = 0;
    uint8_t leaving = 0;
    uint8_t resuming = 0;
    uint32_t restore_state = MULTI_SESSION_OFFLINE;
    multi_session_op_slot op_slots[MULTI_SESSION_OP_SLOTS];
    multi_session_op_slot* queue[MULTI_SESSION_OP_SLOTS] = {};  // waiting operations, head first
    uint32_t queue_count = 0;
    multi_session_operation* current = nullptr;
    int32_t first_failure = 0;
    uint8_t settings_change_pending = 0;
    multi_session_settings pending_settings;
    timestamp_realtime settings_change_timer{-1};
    bool in_use = false;  // a pool slot in use
};

// ---- pool and pointers ----
// Once: makes the pool from the allocator and clears the current and
// listening pointers. False when the allocator cannot supply it.
bool multi_session_pool_init(v_allocator* allocator);
bool multi_session_pool_ready();
// A fresh session (state 1, this machine's member created as its host), or
// null when both slots are taken or no connection slot is free.
multi_session* multi_session_create();
// Ends the session, waiting (10 ms steps, at most 5 s) until it is idle,
// removes its members and returns its slot.
void multi_session_destroy(multi_session* session);
// The first session whose ident matches.
multi_session* multi_session_find(const multi_session_description* ident);
// The session this machine plays in, or null.
multi_session* multi_session_get_current();
// Ends the previous session's waits; on the host allows parked-vehicle
// channel 4, on a client blocks it.
void multi_session_set_current(multi_session* session);
multi_session* multi_session_get_pending();
void multi_session_set_pending(multi_session* session);
// The session this machine created and offers, or null.
multi_session* multi_session_get_listening();
void multi_session_set_listening(multi_session* session);
bool multi_session_is_current(const multi_session* session);
bool multi_sessions_all_idle();
// Every used session, in slot order (for the per-pass walks); null past the
// end.
multi_session* multi_session_at(uint32_t slot);
// The whole per-pass update of one session (the network pass runs its
// member upkeep apart, after the receive step).
void multi_session_update(multi_session* session);
void multi_sessions_update();
void multi_sessions_clock_update();
// The member upkeep of the network pass: liveness, silent members and the
// removal of those that ended.
void multi_sessions_update_members();
void multi_sessions_pause_clock();
void multi_sessions_unpause_clock();
void multi_sessions_end_all();
void multi_sessions_shutdown();

// ---- requests ----
int32_t multi_session_host(multi_session* session, const multi_session_settings* settings);
int32_t multi_session_join(multi_session* session, const multi_session_description* description, uint8_t request);
int32_t multi_session_start(multi_session* session);
int32_t multi_session_end(multi_session* session);
// `restore` is the state to take up again in the left mode; -1 keeps the
// target.
int32_t multi_session_leave(multi_session* session, int32_t restore = -1);
int32_t multi_session_go_online(multi_session* session);
int32_t multi_session_modify(multi_session* session, const multi_session_settings* settings);
int32_t multi_session_close_to_joiners(multi_session* session);
int32_t multi_session_open_to_joiners(multi_session* session);

// ---- state ----
// Idle: state below 2, no operation under way, state equal to target.
bool multi_session_is_idle(const multi_session* session);
// Settled: no operation under way and state equal to target.
bool multi_session_is_settled(const multi_session* session);
bool multi_session_is_joinable(const multi_session* session, const multi_connection* connection);
bool multi_session_is_lan(const multi_session* session);
// This machine hosts the session.
bool multi_session_hosting(const multi_session* session);
// Live: state and target above 1 and not in the left mode.
bool multi_session_is_live(const multi_session* session);
int32_t multi_session_member_count(const multi_session* session);
multi_connection* multi_session_find_connection_by_index(const multi_session* session, uint32_t index);
multi_connection* multi_session_find_connection_by_user(const multi_session* session, const online_user_id* ids);
// The lowest of 0 and 1 no member uses; 255 when both are used.
uint8_t multi_session_free_index(const multi_session* session);
void multi_session_add_member(multi_session* session, multi_connection* connection);
void multi_session_remove_member(multi_session* session, multi_connection* connection, int32_t reason);
void multi_session_make_ready(multi_session* session, multi_connection* connection);
void multi_session_make_not_ready(multi_session* session, multi_connection* connection);
// Opens the member-state synced system with the id; false when no system
// is free.
bool multi_session_open_member_system(multi_session* session, uint8_t id);
void multi_session_close_member_system(multi_session* session);
bool multi_session_add_listener(multi_session* session, multi_session_listener_fn callback, void* user, uint32_t mask);
void multi_session_remove_listener(multi_session* session, multi_session_listener_fn callback);
// Calls every listener of the event; nothing while leaving or resuming.
// True when every called listener returned true.
bool multi_session_notify(multi_session* session, uint32_t event, void* argument);
// 0, or 2 when there is no address.
int32_t multi_session_local_address(const multi_session* session, multi_address* out);
int32_t multi_session_host_address(const multi_session* session, multi_address* out);
// Sets both clocks outright (joining): game G, real T.
void multi_session_set_clocks(multi_session* session, uint32_t game, uint32_t real);
// Takes the host's clock values as a "clock" message would.
void multi_session_take_clock(multi_session* session, uint32_t game, uint32_t real);
// The current session's shared game / real clock, or the local ones.
uint32_t multi_get_session_time();
uint32_t multi_get_session_real_time();

// ---- the members' ring ----
// Puts the connection into the session's ring (at its end); one already in
// a ring is left where it is.
void multi_session_ring_add(multi_session* session, multi_connection* connection);
// Takes the connection out of the session's ring; nothing when it is not in.
void multi_session_ring_remove(multi_session* session, multi_connection* connection);
// The connection after `connection` in the ring, null after the last; with
// a null `connection`, the first one.
multi_connection* multi_session_ring_next(const multi_session* session, const multi_connection* connection);
// The connection in the session's ring with that member index, or null.
multi_connection* multi_session_find_member(const multi_session* session, uint32_t index);
// A member's connection changed state: when this machine's own member
// ends, every member of a live session ends with it (state 12).
void multi_session_connection_state_changed(multi_session* session, multi_connection* connection);

// ---- descriptions ----
void multi_session_settings_init(multi_session_settings* settings);
void multi_session_ident_copy(multi_session_description* to, const multi_session_description* from);
void multi_session_ident_clear(multi_session_description* description);
bool multi_session_ident_match(const multi_session_description* a, const multi_session_description* b);
void multi_session_description_copy(multi_session_description* to, const multi_session_description* from);
bool multi_session_description_equal(const multi_session_description* a, const multi_session_description* b);
void multi_session_ident_write(multi_packet* packet, const multi_session_description* description);
void multi_session_ident_read(multi_packet* packet, multi_session_description* description);
void multi_session_description_write(multi_packet* packet, const multi_session_description* description);
void multi_session_description_read(multi_packet* packet, multi_session_description* description);
void multi_session_settings_write(multi_packet* packet, const multi_session_settings* settings);
void multi_session_settings_read(multi_packet* packet, multi_session_settings* settings);

// ---- the local network address ----
// The address LAN sessions advertise: the local IPv4 address (the setting
// when one is given, else the first interface that is up and not loopback)
// with the port the transport bound. False when there is none.
bool multi_local_ipv4_address(multi_address* out);
// Overrides the local IPv4 address (host order); 0 goes back to the
// interfaces.
void multi_set_local_ipv4(uint32_t ipv4);

// ---- messages ----
// "clock" (u32 game, u32 real), taken on a client from its host only.
void multi_clock_handler(multi_packet* packet, multi_sender* sender);
// "post_migration": the host never migrates; one byte is read.
void multi_post_migration_handler(multi_packet* packet, multi_sender* sender);
