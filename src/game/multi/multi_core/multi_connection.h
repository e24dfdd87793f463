// A connection: this machine's record of one session member (itself
// included) and the per-peer state of the protocol: reliable blocks until
// the peer acknowledges them, the outgoing buffer of unreliable messages,
// acknowledgements both ways, the send records that number datagrams and
// the in-order stream counters.
//
// Datagram (datagram-level fields big-endian, at most 1,024 bytes):
//   u16 sequence (0xFFFF voice-only, 0 to a bare address)
//   { u16 block id (0..0xFFFE), u8 message count, messages }*
//   u16 0xFFFF
//   unreliable messages to the end
#pragma once

#include <cstdint>

#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_transport.h"
#include "game/multi/multi_core/online_user_id.h"
#include "lib/jolib/util/time/clocks.h"
#include "platform/os/os.h"

struct multi_session;
struct dc_object_state;

constexpr uint32_t MULTI_MAX_CONNECTIONS = 2;  // members per session x sessions (co-op)
constexpr uint32_t MULTI_BLOCKS_PER_CONNECTION = 128;
constexpr uint32_t MULTI_BLOCK_POOL = MULTI_BLOCKS_PER_CONNECTION * MULTI_MAX_CONNECTIONS;
constexpr uint32_t MULTI_CALLBACK_POOL = 256;
constexpr uint32_t MULTI_HELD_RECORDS = 250;
constexpr uint32_t MULTI_HELD_PAGE_BYTES = 34500;
constexpr uint32_t MULTI_BLOCK_DATA = 512;
constexpr uint32_t MULTI_SEND_RECORDS = 320;
constexpr uint32_t MULTI_ACK_SEQS = 100;
constexpr uint32_t MULTI_ACK_REPLY_ENTRIES = 32;
constexpr uint32_t MULTI_RECENT_BLOCKS = 128;
constexpr uint32_t MULTI_RESEND_MS = 500;
constexpr uint32_t MULTI_WARM_UP_MS = 10000;
constexpr uint16_t MULTI_BLOCK_END = 0xFFFF;
constexpr uint16_t MULTI_SEQ_VOICE = 0xFFFF;
constexpr uint32_t MULTI_MESSAGE_MAX = 1032;  // longest message a queue takes
constexpr uint32_t MULTI_RATE_NO_LIMIT = 0xFFFFFFFFu;
constexpr uint32_t MULTI_OBJECTS_AWAITING = 400;
constexpr uint32_t MULTI_UPDATE_ACKS = 16;
constexpr uint32_t MULTI_UPDATE_LOG_RECORDS = 256;
constexpr uint32_t MULTI_UPDATE_LOG_PAIRS = 32;
constexpr uint16_t MULTI_UPDATE_LOG_EMPTY = 0xFFFF;

// One sent dc_update (or a part of one past 32 objects): which baseline of
// which net id it carried, so that its acknowledgement marks them.
struct multi_replication_log_entry {
    uint16_t sequence;
    int32_t count;
    uint8_t baseline_ids[MULTI_UPDATE_LOG_PAIRS];
    uint16_t net_ids[MULTI_UPDATE_LOG_PAIRS];
};

// Connection states.
enum : uint32_t {
    MULTI_STATE_LIVE = 0,
    MULTI_STATE_SILENT = 1,
    MULTI_STATE_PENDING = 2,
    MULTI_STATE_IDLE = 3,
    MULTI_STATE_SEND_FAILED = 5,
    MULTI_STATE_READDRESSED = 7,
    MULTI_STATE_TIMED_OUT = 8,
    MULTI_STATE_NO_BLOCK = 9,
    MULTI_STATE_NO_CALLBACK = 10,
    MULTI_STATE_NO_HOLDING = 11,
    MULTI_STATE_LOCAL_MISSING = 12,  // this machine's member ended
    MULTI_STATE_DELETED_LEAVING = 13,
};

constexpr uint8_t MULTI_NO_INDEX = 255;  // a member without an index yet
constexpr uint32_t MULTI_RTT_SAMPLES = 10;

struct multi_send_record {
    uint16_t sequence;
    uint32_t time_sent;
    uint8_t acknowledged;
    uint8_t excluded;
    uint32_t bits_sent;
};

struct multi_delivery_callback {
    multi_delivery_fn function;
    void* user;
    multi_delivery_callback* next;
};

struct multi_reliable_block {
    int32_t id;  // -1 while never sent
    uint8_t data[MULTI_BLOCK_DATA];
    uint16_t length;
    uint8_t message_count;
    uint32_t open_time;
    uint32_t first_send_time;
    uint32_t resend_time;
    uint16_t send_count;
    multi_delivery_callback* callbacks;
    multi_reliable_block* next;
};

struct multi_held_message {
    uint8_t order_stream;
    uint16_t sequence;
    uint8_t address[MULTI_ADDRESS_ID_BYTES];
    uint16_t length;
    uint8_t* bytes;
    multi_held_message* next;
};

struct multi_bandwidth_history {
    uint32_t budget;  // bits per window
    int32_t slots[30];
    uint8_t current;
    uint8_t window;
    uint16_t payload_bytes;
};

struct multi_ack_reply_entry {
    uint16_t block_id;
    uint8_t times_sent;
};

struct multi_connection {
    uint8_t local;
    uint32_t blocks_held;
    os_critical_section lock;  // guards the block ring
    multi_address address;
    uint32_t member_state;
    uint8_t in_use;
    char16_t name[64];
    char16_t display_name[64];
    online_user_id user_ids;
    uint8_t voice;
    uint16_t player_net_id;
    multi_session* session;
    uint8_t index;
    uint32_t state;
    uint8_t ready;
    multi_send_record send_records[MULTI_SEND_RECORDS];
    uint32_t current_send_record;
    uint16_t next_datagram_seq;
    uint16_t seqs_to_ack[MULTI_ACK_SEQS];
    uint16_t seqs_to_ack_count;
    uint16_t seqs_sent_once;
    uint16_t expected_stream_seq[MULTI_ORDER_STREAMS];
    uint16_t next_stream_seq[MULTI_ORDER_STREAMS];
    multi_held_message* held;      // sorted by stream, then sequence
    multi_reliable_block* blocks;  // in the order they were taken
    uint16_t next_block_id;
    uint8_t outgoing[MULTI_DATAGRAM_MAX];
    uint16_t outgoing_used;
    multi_ack_reply_entry ack_replies[MULTI_ACK_REPLY_ENTRIES];
    uint8_t ack_reply_count;
    uint16_t recent_blocks[MULTI_RECENT_BLOCKS];
    uint8_t recent_count;
    uint32_t announced_rate;
    int32_t configured_rate;
    int32_t datagrams_per_second;
    int32_t send_interval;
    int32_t payload_bytes;
    uint32_t warm_up_start;  // when set up; warm-up lasts MULTI_WARM_UP_MS
    uint32_t last_receive_time;
    multi_bandwidth_history bandwidth;
    // Objects whose creation announcement to this member is pending.
    object_handle objects_awaiting[MULTI_OBJECTS_AWAITING];
    uint32_t objects_awaiting_count;
    uint16_t link_flags;                   // "badcon": bit i set when member i loses too much
    timestamp_realtime link_flag_timer;    // the link flags hold until it fires
    uint32_t qos_value;                    // the member's rate from "qos", bits per second
    uint32_t wanted_rate;                  // bytes per second the member takes; no limit: ~0u
    timestamp_realtime wanted_rate_timer;  // when the wanted rate may rise again
    int32_t wanted_rate_count;             // "down_lmt" messages taken so far
    bool backlog;                          // acknowledgements are waiting that did not fit
    uint8_t member;                        // a registered member of its session
    uint8_t synced_state;                  // this machine sent it the synced-system state list
    timestamp_realtime send_timer;         // next datagram due; unset: at once
    uint32_t heard_time;                   // when the session added it (the second heard time)
    uint8_t trend;                         // local rate: 0 steady, 1 raised, 2 lowered
    timestamp_realtime send_limit_timer;   // "snd_lmt" at most every 10 s
    // Delay samples from "acks" (half a round trip each, in ms), a ring of
    // 10, and the median the link maintenance takes over them.
    int32_t rtt_samples[MULTI_RTT_SAMPLES];
    uint8_t rtt_position;
    uint32_t rtt_count;
    int32_t rtt_median;
    multi_connection* ring_next;
    multi_connection* ring_prev;
    dc_object_state* object_states;  // the replication engine's states towards it (a ring)
    // Replication: the next dc_update's sequence, the sequences of received
    // dc_updates still to acknowledge, and the log of what was sent.
    uint16_t update_sequence;
    uint16_t update_acks[MULTI_UPDATE_ACKS];
    uint32_t update_ack_count;
    multi_replication_log_entry update_log[MULTI_UPDATE_LOG_RECORDS];
    uint32_t update_log_newest;
    uint16_t update_log_newest_sequence;
};

// ---- pools ----
void multi_connections_init_pools();
void multi_connections_shutdown();
multi_connection* multi_connection_create(const multi_address* address, uint8_t index, multi_session* session,
                                          const online_user_id* user_ids, bool local);
void multi_connection_init(multi_connection* connection, uint8_t index, const multi_address* address,
                           multi_session* session, const online_user_id* user_ids, bool local);
void multi_connection_readdress(multi_connection* connection, uint8_t index, const multi_address* address);
void multi_connection_release(multi_connection* connection);
multi_connection* multi_connection_find_by_address(const multi_address* address);
multi_connection* multi_find_local_connection();
// Copies up to `capacity` connections in use; returns how many.
uint32_t multi_connections_snapshot(multi_connection** out, uint32_t capacity);

// ---- queues ----
// Gives the connection's reliable blocks that were never sent back to the
// pool (their messages are dropped).
void multi_connection_return_unsent_blocks(multi_connection* connection);
// Forgets the objects whose creation announcement to the member is pending.
void multi_connection_clear_objects(multi_connection* connection);
multi_reliable_block* multi_connection_add_reliable(multi_connection* connection, const uint8_t* bytes, uint32_t length,
                                                    multi_delivery_fn callback, void* user);
bool multi_connection_add_unreliable(multi_connection* connection, const uint8_t* bytes, uint32_t length);
// Queueing with the checks every send path obeys (multi_send.cpp): a
// remote connection of a session in state 0-2, the direction rule, a whole
// message (length = header length + 3, at most 511 bytes; 384 for ordered
// types, whose stream sequence is stamped here). False when dropped.
bool multi_connection_queue_reliable(multi_connection* connection, multi_packet* packet, multi_delivery_fn callback,
                                     void* user);
bool multi_connection_queue_unreliable(multi_connection* connection, multi_packet* packet);
void multi_connection_remove_callbacks(multi_connection* connection, multi_delivery_fn function, void* user);

// ---- datagrams ----
bool multi_connection_send_datagram(multi_connection* connection, uint32_t budget);
void multi_connection_send_voice_datagram(multi_connection* connection);
uint32_t multi_connection_estimate_datagram(multi_connection* connection, uint32_t budget);
uint32_t multi_connection_reliable_in_flight(multi_connection* connection);
void multi_connection_note_datagram(multi_connection* connection, uint16_t sequence);
void multi_connection_note_block(multi_connection* connection, uint16_t block_id);
bool multi_connection_block_seen(const multi_connection* connection, uint16_t block_id);
uint32_t multi_connection_send_ack_reply(multi_connection* connection, uint32_t max_bytes);
void multi_connection_send_acks(multi_connection* connection);
void multi_ack_reply_handler(multi_packet* packet, multi_sender* sender);
void multi_acks_handler(multi_packet* packet, multi_sender* sender);
// Whether the filler may pad datagrams: in game for 10 s and the bandwidth
// probe running.
bool multi_filler_allowed();

// ---- held in-order messages ----
multi_held_message* multi_held_message_alloc(uint32_t bytes);
void multi_held_message_free(multi_held_message* record);
uint32_t multi_held_free_records();

// ---- bookkeeping ----
uint32_t multi_bandwidth_remaining(const multi_bandwidth_history* history);
void multi_bandwidth_history_advance(multi_bandwidth_history* history, uint32_t budget_bits, uint32_t window,
                                     uint16_t payload_bytes);
void multi_send_records_prune();
void multi_send_records_reset(multi_connection* connection);
void multi_send_records_exclude(multi_connection* connection);
bool multi_connection_is_host(const multi_connection* connection);
multi_connection* multi_get_host_connection();
multi_connection* multi_get_first_remote_connection();
uint8_t multi_connection_index(const multi_connection* connection);
// True when the object is among those whose creation announcement to the
// member is pending.
bool multi_connection_has_object(const multi_connection* connection, object_handle object);
void multi_connection_set_index(multi_connection* connection, uint8_t index);
void multi_connection_set_state(multi_connection* connection, uint32_t state);
