// The local online-services layer: state in a folder shared by the
// processes of one user (or machines sharing that folder on a LAN) and
// peer-to-peer packets over its own UDP socket. It talks to no outside
// host. This header holds what callers and tests need of it: the packet
// form it speaks between processes and the record form of its folder.
#pragma once

#include <cstddef>
#include <cstdint>

// One peer-to-peer packet between two local-layer sockets (little-endian):
// "LP2P" | u8 version 1 | u8 kind | u8 length + sender product user id
// text | u8 length + socket name | u8 channel | u16 length + payload.
// Every length is checked and the packet ends exactly after the payload.
constexpr uint8_t ONLINE_LOCAL_PACKET_VERSION = 1;
constexpr uint32_t ONLINE_LOCAL_ID_MAX = 128;
constexpr uint32_t ONLINE_LOCAL_SOCKET_NAME_MAX = 32;
constexpr uint32_t ONLINE_LOCAL_PAYLOAD_MAX = 1026;
// The largest packet: magic, version, kind, two lengths, channel and the
// payload length, plus the longest texts and payload.
constexpr uint32_t ONLINE_LOCAL_PACKET_MAX =
    4 + 1 + 1 + 1 + ONLINE_LOCAL_ID_MAX + 1 + ONLINE_LOCAL_SOCKET_NAME_MAX + 1 + 2 + ONLINE_LOCAL_PAYLOAD_MAX;

enum online_local_packet_kind : uint8_t {
    ONLINE_LOCAL_DATA = 0,
    ONLINE_LOCAL_CLOSE = 1,
};

// A packet as read: the texts are terminated copies, the payload points
// into the buffer that was read.
struct online_local_packet {
    online_local_packet_kind kind = ONLINE_LOCAL_DATA;
    char sender[ONLINE_LOCAL_ID_MAX + 1] = {};
    char socket_name[ONLINE_LOCAL_SOCKET_NAME_MAX + 1] = {};
    uint8_t channel = 0;
    const uint8_t* payload = nullptr;
    uint32_t payload_size = 0;
};

// Writes the packet into `out` (`capacity` bytes); the size written, or 0
// when a text is empty or too long, the payload is too large or the buffer
// too small.
uint32_t online_local_packet_write(const online_local_packet& packet, uint8_t* out, uint32_t capacity);
// Reads a packet; false for anything but one well-formed packet that fills
// `size` exactly (short, wrong magic or version, unknown kind, a length
// past the end or above its bound, an empty text, trailing bytes).
bool online_local_packet_read(const uint8_t* data, size_t size, online_local_packet* out);

// Names that become file names in the folder (login names, product user
// ids, session names, hashes): 1 to 64 letters, digits, '-' and '_', so no
// name can leave the folder.
constexpr uint32_t ONLINE_LOCAL_NAME_MAX = 64;
bool online_local_name_valid(const char* name);

// A folder record: "key=value" lines, each ended by '\n'. Keys are 1 to 32
// lower-case letters, digits and '_', each once; values at most 128 bytes
// with no control characters; at most 64 lines and 4 KiB in all.
constexpr uint32_t ONLINE_LOCAL_RECORD_MAX = 4096;
constexpr uint32_t ONLINE_LOCAL_KEY_MAX = 32;
constexpr uint32_t ONLINE_LOCAL_VALUE_MAX = 128;
constexpr uint32_t ONLINE_LOCAL_FIELDS_MAX = 64;

struct online_local_field {
    char key[ONLINE_LOCAL_KEY_MAX + 1];
    char value[ONLINE_LOCAL_VALUE_MAX + 1];
};

struct online_local_record {
    uint32_t count = 0;
    online_local_field fields[ONLINE_LOCAL_FIELDS_MAX];
};

// Adds a field; false (record unchanged) for a bad key or value, a key
// already present or a full record.
bool online_local_record_set(online_local_record* record, const char* key, const char* value);
// The value of `key`, or null.
const char* online_local_record_get(const online_local_record& record, const char* key);
// Writes the record's text into `out`; the size written, or 0 when it does
// not fit `capacity` or the 4 KiB bound.
uint32_t online_local_record_write(const online_local_record& record, char* out, uint32_t capacity);
// Reads a record's text; false for anything malformed (the caller treats
// the record as absent).
bool online_local_record_read(const char* text, size_t size, online_local_record* out);

// ---- the layer ----

class online_sdk;

// Where the layer keeps its state and where its socket listens. Read at
// each platform creation.
struct online_local_settings {
    // Null or empty: $XDG_RUNTIME_DIR/skyline-online.
    const char* folder = nullptr;
    // The address the socket binds (host order); a LAN address lets two
    // machines that share the folder meet. Only loopback and private
    // addresses are taken.
    uint32_t bind_ipv4 = 0x7F000001u;
};
void online_local_settings_set(const online_local_settings& settings);
// The local layer as the online SDK (install it with online_sdk_set).
online_sdk* online_sdk_local();

// Whether the layer sends to this address (host order): loopback and the
// private ranges 10/8, 172.16/12, 192.168/16 and 169.254/16 only.
bool online_local_address_allowed(uint32_t ipv4);
// Gives `login` (an existing account of the folder) a one-time exchange
// code; only the code's hash is stored. False for a bad name, a missing
// account or no folder.
bool online_local_add_exchange_code(const char* login, const char* code);

// ---- test hooks ----
// Raises the connect login's auth expiration in the platform's next tick.
void online_local_force_auth_expiration(struct online_platform_rec* platform);
// The NAT type every platform reports (open by default).
void online_local_set_nat_type(int32_t type);
// The next `times` calls of the named operation (the online_sdk member's
// name, e.g. "presence_set") answer `result` without doing their work;
// times 0 clears every answer.
void online_local_answer(const char* operation, int32_t result, uint32_t times);
// Sends refused because the peer's registered endpoint is outside the
// loopback and private ranges, and datagrams the socket sent and took (any
// platform of this process).
uint32_t online_local_refused_sends();
uint32_t online_local_datagrams_sent();
uint32_t online_local_datagrams_received();
// Reads what waits on the platform's socket now (the tick does this too).
void online_local_poll(struct online_platform_rec* platform);
