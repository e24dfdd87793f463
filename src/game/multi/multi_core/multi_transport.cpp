#include "game/multi/multi_core/multi_transport.h"

#include <atomic>
#include <cstring>

#include "game/multi/multi_core/multi_packet.h"
#include "lib/jolib/util/memory/memmgr.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t SLOT_BYTES = 1029;
constexpr uint32_t RECEIVE_BUFFER = 32768;

struct queue_slot {
    int32_t ticket;  // -1: free
    int32_t length;
    uint8_t from[MULTI_ADDRESS_ID_BYTES];
    uint8_t data[SLOT_BYTES];
};

struct receive_queue {
    int32_t next_ticket;
    int32_t oldest;  // -1: empty
    int32_t newest;
    queue_slot slots[MULTI_QUEUE_SLOTS];
};

receive_queue g_static_queue;
receive_queue* g_transport_queue = nullptr;
v_memmgr_base* g_queue_owner = nullptr;

os_udp_socket* g_socket = nullptr;
uint16_t g_ports[2] = {0, 0};
// Read by the receive thread between waits; written by the main thread
// only while the receive thread is stopped.
std::atomic<bool> g_socket_open{false};
bool g_transport_started = false;
bool g_exit_hook = false;

online_platform g_p2p_platform = nullptr;
online_product_user_id g_local_user = nullptr;

std::atomic<uint32_t> g_udp_received{0};
uint32_t g_broadcast_ipv4 = MULTI_BROADCAST_IPV4;
transport_impairment_fn g_impairment = nullptr;
void* g_impairment_user = nullptr;

void queue_reset()
{
    g_transport_queue->next_ticket = 0;
    g_transport_queue->oldest = -1;
    g_transport_queue->newest = -1;
    for (queue_slot& slot : g_transport_queue->slots) {
        slot.ticket = -1;
    }
}

void exit_hook(uint32_t)
{
    transport_shutdown();
}

bool init_common(v_memmgr_base* allocator, uint16_t port, uint16_t second_port, bool any_port)
{
    if (g_transport_started) {
        return true;
    }
    g_transport_queue = nullptr;
    if (allocator != nullptr) {
        g_transport_queue = static_cast<receive_queue*>(allocator->alloc(sizeof(receive_queue), 8));
        g_queue_owner = g_transport_queue != nullptr ? allocator : nullptr;
    }
    if (g_transport_queue == nullptr) {
        g_transport_queue = &g_static_queue;
    }
    if (any_port) {
        g_ports[0] = 0;
        g_ports[1] = 0;
        g_socket = os_udp_open(0, RECEIVE_BUFFER);
        g_socket_open.store(g_socket != nullptr);
    } else {
        transport_udp_open(port, second_port);
    }
    queue_reset();
    if (!g_exit_hook) {
        g_exit_hook = true;
        os_register_exit_hook(&exit_hook);
    }
    g_transport_started = true;
    return true;
}

}  // namespace

// ---- addresses ----

void multi_address_clear(multi_address* address)
{
    std::memset(address, 0, sizeof(*address));
}

multi_address multi_address_udp(uint32_t ipv4, uint16_t port)
{
    multi_address address;
    multi_address_clear(&address);
    address.ipv4 = ipv4;
    address.port = port;
    address.tag = 255;
    address.kind = 0;
    return address;
}

multi_address multi_address_online(online_product_user_id product)
{
    multi_address address;
    multi_address_clear(&address);
    address.tag = 255;
    address.product_user_id = product;
    address.kind = 1;
    return address;
}

bool multi_address_same_peer(const multi_address* a, const multi_address* b)
{
    return std::memcmp(a, b, MULTI_ADDRESS_ID_BYTES) == 0;
}

bool multi_address_equal(const multi_address* a, const multi_address* b)
{
    online_sdk* const sdk = online_sdk_get();
    if (a->ipv4 == 0) {
        const online_product_user_id first = a->product_user_id;
        if (!sdk->product_user_id_is_valid(first)) {
            return true;
        }
        const online_product_user_id second = b->product_user_id;
        if (!sdk->product_user_id_is_valid(second)) {
            return false;
        }
        char text_a[ONLINE_ID_TEXT_MAX + 1];
        char text_b[ONLINE_ID_TEXT_MAX + 1];
        int32_t length_a = sizeof(text_a);
        int32_t length_b = sizeof(text_b);
        if (sdk->product_user_id_to_string(first, text_a, &length_a) != ONLINE_SUCCESS ||
            sdk->product_user_id_to_string(second, text_b, &length_b) != ONLINE_SUCCESS) {
            return false;
        }
        return std::strncmp(text_a, text_b, ONLINE_ID_TEXT_MAX) == 0;
    }
    return a->ipv4 == b->ipv4 && a->port == b->port;
}

void multi_address_write(const multi_address* address, multi_packet* packet)
{
    bitstream* const s = &packet->stream;
    const int32_t kind = address->kind;
    const uint32_t ipv4 = address->ipv4;
    const uint16_t port = address->port;
    if (bitstream_free_bytes(s) >= 4) {
        bitstream_write_bytes(s, &kind, 4);
    }
    if (bitstream_free_bytes(s) >= 4) {
        bitstream_write_bytes(s, &ipv4, 4);
    }
    if (bitstream_free_bytes(s) >= 1) {
        bitstream_write_bytes(s, &address->tag, 1);
    }
    if (bitstream_free_bytes(s) >= 2) {
        bitstream_write_bytes(s, &port, 2);
    }
    char text[ONLINE_ID_TEXT_MAX + 1] = {};
    int32_t length = sizeof(text);
    online_sdk* const sdk = online_sdk_get();
    const online_product_user_id id = address->product_user_id;
    if (!sdk->product_user_id_is_valid(id) || sdk->product_user_id_to_string(id, text, &length) != ONLINE_SUCCESS) {
        text[0] = 0;
    }
    multi_write_string(packet, text);
}

void multi_address_read(multi_address* address, multi_packet* packet)
{
    multi_address_clear(address);
    bitstream* const s = &packet->stream;
    int32_t kind = 0;
    uint32_t ipv4 = 0;
    uint16_t port = 0;
    bitstream_read_bytes(s, &kind, 4);
    bitstream_read_bytes(s, &ipv4, 4);
    bitstream_read_bytes(s, &address->tag, 1);
    bitstream_read_bytes(s, &port, 2);
    address->kind = kind;
    address->ipv4 = ipv4;
    address->port = port;
    char text[ONLINE_ID_TEXT_MAX + 1];
    multi_read_string(packet, text, sizeof(text));
    address->product_user_id = text[0] != 0 ? online_sdk_get()->product_user_id_from_string(text) : nullptr;
}

os_critical_section& multi_transport_mutex()
{
    static os_critical_section mutex;
    return mutex;
}

// ---- seams ----

void transport_set_broadcast_address(uint32_t ipv4)
{
    g_broadcast_ipv4 = ipv4;
}

void transport_set_impairment(transport_impairment_fn hook, void* user)
{
    g_impairment = hook;
    g_impairment_user = user;
}

// ---- start and stop ----

bool transport_init(v_memmgr_base* allocator, uint16_t port, uint16_t second_port)
{
    return init_common(allocator, port, second_port, false);
}

bool transport_init_any_port(v_memmgr_base* allocator)
{
    return init_common(allocator, 0, 0, true);
}

bool transport_udp_open(uint16_t port, uint16_t second_port)
{
    g_ports[0] = port >= 1000 ? port : MULTI_DEFAULT_PORT;
    g_ports[1] = second_port >= 1000 ? second_port : MULTI_DEFAULT_PORT;
    g_socket = os_udp_open(g_ports[0], RECEIVE_BUFFER);
    g_socket_open.store(g_socket != nullptr);
    return g_socket != nullptr;
}

void transport_shutdown()
{
    if (!g_transport_started) {
        return;
    }
    g_socket_open.store(false);
    os_udp_close(g_socket);
    g_socket = nullptr;
    if (g_queue_owner != nullptr) {
        g_queue_owner->free(g_transport_queue);
        g_queue_owner = nullptr;
    }
    g_transport_queue = nullptr;
    g_transport_started = false;
}

bool transport_started()
{
    return g_transport_started;
}
bool transport_socket_open()
{
    return g_socket_open.load();
}
uint16_t transport_local_port()
{
    return g_socket != nullptr ? os_udp_local_port(g_socket) : 0;
}

// ---- receiving ----

void transport_p2p_init(online_platform platform, online_product_user_id local_user)
{
    g_p2p_platform = platform;
    g_local_user = local_user;
}

void transport_p2p_receive(uint8_t* buffer, uint32_t size)
{
    online_sdk* const sdk = online_sdk_get();
    if (g_p2p_platform == nullptr || !sdk->product_user_id_is_valid(g_local_user) || size < MULTI_RECEIVE_MAX) {
        return;
    }
    // Bounded: a peer that keeps the SDK's queue full cannot hold the pass.
    for (uint32_t i = 0; i < 4 * MULTI_QUEUE_SLOTS; ++i) {
        uint32_t next = 0;
        if (sdk->p2p_get_next_packet_size(g_p2p_platform, g_local_user, &next) != ONLINE_SUCCESS) {
            return;
        }
        online_product_user_id peer = nullptr;
        uint32_t bytes = 0;
        if (sdk->p2p_receive_packet(g_p2p_platform, g_local_user, MULTI_RECEIVE_MAX, buffer, &peer, &bytes) !=
            ONLINE_SUCCESS) {
            return;
        }
        if (bytes >= 1 && bytes <= MULTI_RECEIVE_MAX) {
            multi_address from;
            multi_address_clear(&from);
            from.tag = 255;
            from.product_user_id = peer;
            transport_queue_put(buffer, static_cast<int32_t>(bytes), &from);
        }
    }
}

void transport_udp_receive()
{
    if (!g_socket_open.load() || os_udp_wait_readable(g_socket, 0) <= 0) {
        return;
    }
    uint8_t buffer[MULTI_RECEIVE_MAX];
    uint32_t ipv4 = 0;
    uint16_t port = 0;
    const int32_t got = os_udp_receive(g_socket, buffer, sizeof(buffer), &ipv4, &port);
    if (got >= 1) {
        const multi_address from = multi_address_udp(ipv4, port);
        transport_queue_put(buffer, got, &from);
        g_udp_received.fetch_add(1, std::memory_order_release);
    }
}

int32_t transport_wait_readable(uint32_t timeout_us)
{
    if (!g_socket_open.load()) {
        os_sleep_ms(300);
        return 0;
    }
    return os_udp_wait_readable(g_socket, timeout_us);
}

// ---- the receive queue ----

void transport_queue_put(const void* bytes, int32_t length, const multi_address* from)
{
    if (g_transport_queue == nullptr || length < 0 || static_cast<uint32_t>(length) > SLOT_BYTES) {
        return;
    }
    for (queue_slot& slot : g_transport_queue->slots) {
        if (slot.ticket != -1) {
            continue;
        }
        slot.ticket = g_transport_queue->next_ticket++;
        slot.length = length;
        std::memcpy(slot.from, from, MULTI_ADDRESS_ID_BYTES);
        std::memcpy(slot.data, bytes, static_cast<size_t>(length));
        g_transport_queue->newest = slot.ticket;
        if (g_transport_queue->oldest == -1) {
            g_transport_queue->oldest = slot.ticket;
        }
        return;
    }
}

bool transport_queue_has_data()
{
    return g_transport_queue != nullptr && g_transport_queue->oldest != -1 &&
           g_transport_queue->oldest <= g_transport_queue->newest;
}

int32_t transport_queue_take(uint8_t* buffer, multi_address* from)
{
    if (!transport_queue_has_data()) {
        return 0;
    }
    for (queue_slot& slot : g_transport_queue->slots) {
        if (slot.ticket != g_transport_queue->oldest) {
            continue;
        }
        std::memcpy(buffer, slot.data, static_cast<size_t>(slot.length));
        multi_address_clear(from);
        std::memcpy(from, slot.from, MULTI_ADDRESS_ID_BYTES);
        from->kind = from->ipv4 == 0 ? 1 : 0;
        const int32_t length = slot.length;
        slot.ticket = -1;
        ++g_transport_queue->oldest;
        if (g_transport_queue->oldest > g_transport_queue->newest) {
            g_transport_queue->oldest = -1;
        }
        return length;
    }
    // Tickets are dense, so the oldest is always in a slot; a queue that
    // says otherwise is emptied rather than read forever.
    queue_reset();
    return 0;
}

void transport_queue_flush()
{
    if (g_transport_started && g_transport_queue != nullptr) {
        queue_reset();
    }
}

// ---- sending ----

bool transport_send_raw(const multi_address* to, const void* bytes, uint32_t length)
{
    if (length > MULTI_DATAGRAM_MAX) {
        return false;
    }
    if (to->ipv4 == 0) {
        online_sdk* const sdk = online_sdk_get();
        if (!sdk->product_user_id_is_valid(to->product_user_id)) {
            return false;
        }
        online_p2p_socket_id socket;
        std::memcpy(socket.name, "CHAT", 5);
        online_p2p_send_options options;
        options.local_user = g_local_user;
        options.remote_user = to->product_user_id;
        options.socket = &socket;
        options.channel = 0;
        options.length = length;
        options.data = bytes;
        options.allow_delayed_delivery = true;
        return sdk->p2p_send_packet(g_p2p_platform, options) == ONLINE_SUCCESS;
    }
    if (to->port == 0 || !g_socket_open.load()) {
        return false;
    }
    return os_udp_send(g_socket, to->ipv4, to->port, bytes, length);
}

uint32_t transport_udp_datagrams_received()
{
    return g_udp_received.load(std::memory_order_acquire);
}

bool transport_send(const multi_address* to, const void* bytes, uint32_t length)
{
    if (length > MULTI_DATAGRAM_MAX) {
        return false;
    }
    if (g_impairment != nullptr) {
        return g_impairment(to, static_cast<const uint8_t*>(bytes), length, g_impairment_user);
    }
    return transport_send_raw(to, bytes, length);
}

bool transport_broadcast(uint16_t port, const void* bytes, uint32_t length)
{
    const multi_address to = multi_address_udp(g_broadcast_ipv4, port);
    return transport_send(&to, bytes, length);
}

namespace {
uint16_t g_broadcast_port = MULTI_DEFAULT_PORT;
}  // namespace

uint16_t multi_broadcast_port()
{
    return g_broadcast_port;
}
void multi_set_broadcast_port(uint16_t port)
{
    g_broadcast_port = port != 0 ? port : MULTI_DEFAULT_PORT;
}
