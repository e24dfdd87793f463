// The transport: whole datagrams of at most 1,024 bytes to and from a peer,
// over the online SDK's peer-to-peer socket "CHAT" (peers known by product
// user id) or one UDP socket (peers known by IPv4 address). Received
// datagrams of both carriers wait in one receive queue of 160 slots.
// The caller holds the transport mutex (multi_transport_mutex) around every
// queue operation and every send.
#pragma once

#include <cstdint>

#include "platform/online/online_sdk.h"
#include "platform/os/os.h"

class v_memmgr_base;
struct multi_packet;

constexpr uint32_t MULTI_DATAGRAM_MAX = 1024;
constexpr uint32_t MULTI_RECEIVE_MAX = 1026;
constexpr uint32_t MULTI_QUEUE_SLOTS = 160;
constexpr uint16_t MULTI_DEFAULT_PORT = 4200;
constexpr uint32_t MULTI_BROADCAST_IPV4 = 0xFFFFFFFFu;
constexpr uint32_t MULTI_ADDRESS_ID_BYTES = 15;  // the bytes that identify a peer

#pragma pack(push, 1)
struct multi_address {
    uint32_t ipv4;  // host order; 0 for a peer-to-peer peer
    uint16_t port;  // host order; 0 for a peer-to-peer peer
    uint8_t tag;    // 255 in every address the transport makes
    online_product_user_id product_user_id;
    int32_t kind;  // -1 none, 0 UDP, 1 peer-to-peer (set by the session code)
};
#pragma pack(pop)
static_assert(sizeof(multi_address) == 19);

void multi_address_clear(multi_address* address);
bool multi_address_equal(const multi_address* a, const multi_address* b);
// Compares the 15 identifying bytes.
bool multi_address_same_peer(const multi_address* a, const multi_address* b);
multi_address multi_address_udp(uint32_t ipv4, uint16_t port);
// The online form: a peer-to-peer peer known by its product user id (no
// IPv4 address, port 0, tag 255).
multi_address multi_address_online(online_product_user_id product);
void multi_address_write(const multi_address* address, multi_packet* packet);
void multi_address_read(multi_address* address, multi_packet* packet);

// The mutex of the receive queue; it also serialises every transport send.
os_critical_section& multi_transport_mutex();

// ---- test seams (each defaults to the value the protocol uses) ----
// The address broadcasts go to (255.255.255.255 by default).
void transport_set_broadcast_address(uint32_t ipv4);
// Called below transport_send for every datagram it would hand to a
// carrier; the hook decides the datagram's fate and returns what
// transport_send returns. It may send now, later (transport_send_raw), twice
// or never. Null: off.
using transport_impairment_fn = bool (*)(const multi_address* to, const uint8_t* bytes, uint32_t length, void* user);
void transport_set_impairment(transport_impairment_fn hook, void* user);
// Hands a datagram to its carrier with no impairment.
bool transport_send_raw(const multi_address* to, const void* bytes, uint32_t length);
// Datagrams the UDP socket has delivered since the process started (any
// thread): a node run in lockstep waits on it for what its peer sent.
uint32_t transport_udp_datagrams_received();

// ---- the transport ----
// Ports below 1,000 mean the default (4200). The queue block comes from the
// allocator (a static block when it is null). transport_init_any_port binds
// a port the system chooses, so that several processes (tests) can run.
bool transport_init(v_memmgr_base* allocator, uint16_t port, uint16_t second_port);
bool transport_init_any_port(v_memmgr_base* allocator);
bool transport_udp_open(uint16_t port, uint16_t second_port);
void transport_shutdown();
bool transport_started();
bool transport_socket_open();
// The UDP port the socket is bound to (0 when closed).
uint16_t transport_local_port();

void transport_p2p_init(online_platform platform, online_product_user_id local_user);
void transport_p2p_receive(uint8_t* buffer, uint32_t size);
void transport_udp_receive();
// 1 readable, 0 time-out, negative on error; without a socket, sleeps
// 300 ms and returns 0.
int32_t transport_wait_readable(uint32_t timeout_us);

void transport_queue_put(const void* bytes, int32_t length, const multi_address* from);
bool transport_queue_has_data();
// The oldest datagram's length (0: none); `buffer` must hold 1,029 bytes.
int32_t transport_queue_take(uint8_t* buffer, multi_address* from);
void transport_queue_flush();

bool transport_send(const multi_address* to, const void* bytes, uint32_t length);
bool transport_broadcast(uint16_t port, const void* bytes, uint32_t length);

// The UDP port of local-network broadcasts (4200 by default; a test seam).
uint16_t multi_broadcast_port();
void multi_set_broadcast_port(uint16_t port);
