// Messages: the `multi_packet` buffer every message is written and read
// with, the framing of one message, the process-wide table of message types
// and the core types 0 to 32.
//
// Framing (little-endian): u8 type | u16 length of what follows |
// [u16 order-stream sequence when the type has a stream] | body.
#pragma once

#include <cstdint>

#include "game/multi/multi_core/bitstream.h"
#include "game/objects/object_handle.h"

struct multi_address;
struct multi_connection;
struct multi_packet;
struct multi_session;
struct synced_system;

// Who sent a message: the address, and the connection when the sender is a
// member (null otherwise).
struct multi_sender {
    const multi_address* address = nullptr;
    multi_connection* connection = nullptr;
};

using multi_packet_handler = void (*)(multi_packet* packet, multi_sender* sender);
using multi_packet_validator = bool (*)(multi_packet* packet, multi_sender* sender);

// Directions: who sends and who handles.
constexpr int32_t MULTI_DIR_HOST_TO_CLIENT = 0;
constexpr int32_t MULTI_DIR_CLIENT_TO_HOST = 1;
constexpr int32_t MULTI_DIR_BOTH = 2;

// Flag bits.
constexpr uint8_t MULTI_FLAG_RELIABLE = 1;
constexpr uint8_t MULTI_FLAG_MEMBER_ONLY = 2;  // with NEEDS_CONNECTION: senders must be members
constexpr uint8_t MULTI_FLAG_NEEDS_CONNECTION = 4;

constexpr uint8_t MULTI_NO_STREAM = 255;
constexpr uint32_t MULTI_ORDER_STREAMS = 64;
constexpr uint32_t MULTI_TYPE_COUNT = 255;  // type id 255 is never registered
constexpr uint32_t MULTI_PACKET_STORAGE = 1024;

constexpr uint32_t MULTI_CAPACITY_UNRELIABLE = 1023;
constexpr uint32_t MULTI_CAPACITY_RELIABLE = 511;
constexpr uint32_t MULTI_CAPACITY_ORDERED = 384;

struct multi_packet_type {
    uint8_t id = 0;
    const char* name = nullptr;
    multi_packet_handler handler = nullptr;  // null: the slot is free
    multi_packet_validator validator = nullptr;
    int32_t direction = MULTI_DIR_BOTH;
    uint8_t flags = 0;
    uint8_t order_stream = MULTI_NO_STREAM;
};

struct multi_packet {
    bitstream stream;
    const multi_packet_type* type = nullptr;
    uint8_t* length_field = nullptr;
    uint8_t* sequence_field = nullptr;
    uint8_t storage[MULTI_PACKET_STORAGE];
};

// Core type ids used by the core itself.
enum multi_core_type : uint8_t {
    MULTI_TYPE_PING = 0,
    MULTI_TYPE_PONG = 1,
    MULTI_TYPE_VOICE = 2,
    MULTI_TYPE_JOIN_REL = 4,
    MULTI_TYPE_JOIN_UNREL = 5,
    MULTI_TYPE_CONN_LEFT = 7,
    MULTI_TYPE_CLOCK = 17,
    MULTI_TYPE_SYNCED_SYS = 26,
    MULTI_TYPE_HEARTBEAT = 28,
    MULTI_TYPE_ACK_REPLY = 27,
    MULTI_TYPE_BULLTACO = 30,
    MULTI_TYPE_ACKS = 31,
    MULTI_TYPE_GLOBAL = 32,
};

// ---- the type table (filled once at start-up, read without a lock) ----
bool multi_packet_register(uint8_t id, const char* name, multi_packet_validator validator, multi_packet_handler handler,
                           int32_t direction, uint8_t flags, uint8_t order_stream);
void multi_packet_table_clear();
// The registered type of that id, or null.
const multi_packet_type* multi_packet_type_get(uint32_t id);
void multi_core_register_packets();
// Accepts a message only from a member whose session is started and in game.
bool multi_validate_session_started(multi_packet* packet, multi_sender* sender);

// ---- writing ----
bool multi_packet_begin(multi_packet* packet, uint8_t type_id, uint32_t capacity = 0);
bool multi_packet_begin_external(multi_packet* packet, uint8_t type_id, void* buffer, uint32_t capacity);
void multi_packet_finish(multi_packet* packet);
uint32_t multi_packet_length(const multi_packet* packet);
uint16_t multi_packet_stream_seq(const multi_packet* packet);
void multi_packet_set_stream_seq(multi_packet* packet, uint16_t value);
void multi_packet_rewind(multi_packet* packet);
uint8_t multi_packet_type_id(const multi_packet* packet);
void multi_packet_free(multi_packet* packet);
// The bytes of the whole message as written so far (header included).
const uint8_t* multi_packet_bytes(const multi_packet* packet);
uint32_t multi_packet_size(const multi_packet* packet);

// ---- reading ----
void multi_packet_init_reader(multi_packet* packet, const void* bytes, uint32_t capacity, uint32_t length);
// Cuts the message at `offset`: its size (length + 3), or 0 when no whole
// registered message starts there.
uint32_t multi_packet_parse(multi_packet* packet, const void* bytes, uint32_t total, uint32_t offset);
bool multi_packet_parse_next(multi_packet* packet, const void* bytes, uint32_t total, uint32_t* offset);

// ---- values ----
// Object references travel as 16-bit net ids: the object's net id, or the
// invalid one (0) for a null handle or an object that is not replicated.
void multi_write_handle(multi_packet* packet, object_handle handle);
// Reads a net id (0 on a short message) and stores the handle of the object
// it names, OBJECT_HANDLE_NONE when none, in the slot; returns the slot.
object_handle* multi_read_object_ref(multi_packet* packet, object_handle* slot);
// The same, returning the handle.
object_handle multi_read_object(multi_packet* packet, object_handle* slot);
// 8 raw bytes: a 64-bit value or a handle copied unchanged.
void multi_write_qword(multi_packet* packet, uint64_t value);
uint64_t multi_read_qword(multi_packet* packet);
object_handle multi_read_handle_raw(multi_packet* packet);
void multi_write_string(multi_packet* packet, const char* text);
void multi_write_wstring(multi_packet* packet, const char16_t* text);
// Copies the text when it is shorter than `capacity`; otherwise, and when
// the message holds no terminator, stores the empty text. A text that ends
// within the message is skipped with its terminator; one without a
// terminator moves the cursor to the end. Returns the text length (0 for an
// unterminated text).
uint32_t multi_read_string(multi_packet* packet, char* destination, uint32_t capacity);
uint32_t multi_read_wstring(multi_packet* packet, char16_t* destination, uint32_t capacity);

// ---- sending (each stores the length first; while a clip is being
// recorded the message goes to the recorder instead of the network) ----
using multi_delivery_fn = void (*)(void* user);
// Reliable types go into the connection's reliable blocks (the callback
// runs when the block is acknowledged), others into its outgoing buffer.
void multi_packet_send(multi_packet* packet, multi_connection* connection, multi_delivery_fn callback = nullptr,
                       void* user = nullptr);
// To the connections of a session (nothing without one). With a predicate:
// each remote connection of its ring for which predicate(connection,
// argument) holds, as multi_packet_send without a callback; without one: to
// every remote connection, each with its own direction check.
using multi_connection_predicate = bool (*)(multi_connection* connection, void* argument);
void multi_packet_send_all(multi_packet* packet, multi_session* session, multi_connection_predicate predicate = nullptr,
                           void* argument = nullptr);
// To each remote connection of the system's session that has joined the
// system, reliably or not by type.
void multi_packet_send_to_synced(multi_packet* packet, const synced_system* system);
// Only types that are neither reliable nor need a connection: sent at once
// in a datagram of their own.
void multi_packet_send_to_address(multi_packet* packet, const multi_address* address);
// Sent at once as a local-network broadcast.
void multi_packet_broadcast(multi_packet* packet);
