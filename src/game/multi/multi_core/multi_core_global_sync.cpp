#include "game/multi/multi_core/multi_core_global_sync.h"

#include <cstring>

#include "game/multi/multi_core/bitstream.h"
#include "game/multi/multi_core/delta_compression/dc_compressors.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/multi/multi_game/machinima.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/memory/page_mempool.h"

namespace {

constexpr const char* SYSTEM_NAME = "synced_resource";
constexpr uint32_t KIND_BITS = 3;

page_mempool g_global_sync_pool;
void* g_global_sync_block = nullptr;
global_sync_block* g_head = nullptr;
global_sync_counters g_global_sync_counters{};
const uint8_t k_zeros[GLOBAL_SYNC_MAX_LENGTH] = {};

constexpr uint64_t GLOBAL_SYNC_RECORD_BYTES = (sizeof(global_sync_block) + 7) & ~uint64_t{7};

synced_system* the_system()
{
    return g_global_sync_block != nullptr ? synced_system_find(SYSTEM_NAME) : nullptr;
}

uint16_t id_of(const char* name)
{
    return static_cast<uint16_t>(checksum_str(name).value & 0xFFFFu);
}

uint32_t baseline_slots()
{
    return multi_members_per_session();
}

// The connection's copy of an owned block, or null when the block keeps
// none or the index lies beyond the copies.
uint8_t* baseline_of(global_sync_block* b, const multi_connection* c)
{
    const uint8_t index = multi_connection_index(c);
    if (b->baselines == nullptr || index >= baseline_slots()) {
        return nullptr;
    }
    return b->baselines + uint64_t{index} * b->length;
}

global_sync_block* make_block(uint16_t id, uint64_t length, bool with_baselines)
{
    if (g_global_sync_block == nullptr || length == 0 || length > GLOBAL_SYNC_MAX_LENGTH) {
        return nullptr;
    }
    const uint64_t copies = with_baselines ? baseline_slots() : 0;
    const uint64_t bytes = GLOBAL_SYNC_RECORD_BYTES + length + copies * length;
    void* const memory = g_global_sync_pool.alloc(bytes, 8);
    if (memory == nullptr) {
        return nullptr;
    }
    std::memset(memory, 0, bytes);
    auto* const b = static_cast<global_sync_block*>(memory);
    b->id = id;
    b->owner = GLOBAL_SYNC_NO_OWNER;
    b->length = length;
    b->data = static_cast<uint8_t*>(memory) + GLOBAL_SYNC_RECORD_BYTES;
    b->baselines = with_baselines ? b->data + length : nullptr;
    if (g_head == nullptr) {
        b->next = b;
        b->previous = b;
        g_head = b;
    } else {
        b->next = g_head;
        b->previous = g_head->previous;
        g_head->previous->next = b;
        g_head->previous = b;
    }
    return b;
}

void global_sync_free_block(global_sync_block* b)
{
    if (b->next == b) {
        g_head = nullptr;
    } else {
        b->previous->next = b->next;
        b->next->previous = b->previous;
        if (g_head == b) {
            g_head = b->next;
        }
    }
    g_global_sync_pool.free(b);
}

// Walks the ring; `visit` may free the block it is given.
template <class visit_fn>
void for_each_block(visit_fn visit)
{
    global_sync_block* b = g_head;
    while (b != nullptr) {
        global_sync_block* const next = b->next != g_head ? b->next : nullptr;
        visit(b);
        b = next;
        if (g_head == nullptr) {
            return;
        }
    }
}

bool owned_here(const global_sync_block* b)
{
    return b->source != nullptr;
}

void deliver(global_sync_block* b)
{
    if (b->receiver != nullptr) {
        std::memcpy(b->receiver, b->data, b->length);
        if (b->callback != nullptr) {
            b->callback(b->receiver);
        }
    }
}

bool begin(multi_packet* p, uint32_t kind)
{
    if (!multi_packet_begin(p, MULTI_TYPE_GLOBAL)) {
        return false;
    }
    bitstream_write_bits(&p->stream, &kind, KIND_BITS);
    return true;
}

void send(multi_packet* p, multi_connection* c)
{
    multi_packet_send(p, c);
    ++g_global_sync_counters.messages_sent;
}

// Remote connections of the current session that have started the system.
template <class visit_fn>
void for_each_started_peer(visit_fn visit)
{
    synced_system* const system = the_system();
    multi_session* const session = multi_session_get_current();
    if (system == nullptr || session == nullptr) {
        return;
    }
    for (multi_connection* c = multi_session_ring_next(session, nullptr); c != nullptr;
         c = multi_session_ring_next(session, c)) {
        if (c->local == 0 && synced_system_member_started(system, c)) {
            visit(c);
        }
    }
}

// id, length, the source against zeros; the connection's copy follows.
void write_entry(multi_packet* p, global_sync_block* b, multi_connection* c)
{
    const uint8_t length = static_cast<uint8_t>(b->length);
    bitstream_write_bytes(&p->stream, &b->id, 2);
    bitstream_write_bytes(&p->stream, &length, 1);
    bitstream_write_byte_delta(&p->stream, static_cast<const uint8_t*>(b->source), k_zeros,
                               static_cast<uint32_t>(b->length));
    if (uint8_t* const copy = baseline_of(b, c)) {
        std::memcpy(copy, b->source, b->length);
    }
}

void announce(global_sync_block* b)
{
    for_each_started_peer([&](multi_connection* c) {
        multi_packet p;
        if (begin(&p, GLOBAL_SYNC_ANNOUNCE)) {
            write_entry(&p, b, c);
            send(&p, c);
        }
    });
}

void on_member_event(synced_system*, uint32_t event, multi_connection* connection, void*)
{
    if (connection == nullptr) {
        return;
    }
    if (event == SYNCED_EVENT_STARTED) {
        global_sync_send_all(connection);
    } else if (event == SYNCED_EVENT_STOPPED) {
        const uint8_t index = multi_connection_index(connection);
        for_each_block([&](global_sync_block* b) {
            if (b->owner == index && b->receiver == nullptr && !owned_here(b)) {
                global_sync_free_block(b);
            }
        });
    }
}

// One received entry of kinds 0 and 2, after its id. False when the message
// is short.
bool read_entry(multi_packet* p, uint8_t sender, uint16_t id)
{
    uint8_t length = 0;
    if (!bitstream_read_bytes(&p->stream, &length, 1)) {
        return false;
    }
    uint8_t scratch[GLOBAL_SYNC_MAX_LENGTH] = {};
    bitstream_read_byte_delta(&p->stream, scratch, k_zeros, length);
    global_sync_block* b = global_sync_find(id);
    if (b != nullptr && (owned_here(b) || (b->owner != GLOBAL_SYNC_NO_OWNER && b->owner != sender))) {
        ++g_global_sync_counters.entries_refused;
        return true;
    }
    if (b == nullptr) {
        b = make_block(id, length, false);
        if (b == nullptr) {
            return true;
        }
    }
    b->owner = sender;
    std::memset(b->data, 0, b->length);
    std::memcpy(b->data, scratch, length < b->length ? length : b->length);
    deliver(b);
    return true;
}

}  // namespace

void global_sync_init()
{
    v_allocator* const allocator = multi_allocator();
    if (g_global_sync_block == nullptr) {
        g_global_sync_block = allocator != nullptr ? allocator->alloc(GLOBAL_SYNC_POOL_BYTES, 8) : nullptr;
        if (g_global_sync_block == nullptr) {
            return;
        }
    }
    page_mempool_init(&g_global_sync_pool, g_global_sync_block, GLOBAL_SYNC_POOL_BYTES, GLOBAL_SYNC_PAGE_BYTES,
                      SYSTEM_NAME, 8, 0);
    g_head = nullptr;
    g_global_sync_counters = {};
    synced_system* const system = synced_system_find_or_create(SYSTEM_NAME, multi_session_get_current(), false);
    if (system != nullptr) {
        synced_system_add_callback(system, on_member_event, nullptr, SYNCED_EVENT_STARTED | SYNCED_EVENT_STOPPED);
        synced_system_start(system, 0);
    }
}

void global_sync_shutdown()
{
    if (g_global_sync_block == nullptr) {
        return;
    }
    synced_system_reset(synced_system_find(SYSTEM_NAME));
    g_head = nullptr;
    g_global_sync_pool.release_all();
    v_allocator* const allocator = multi_allocator();
    if (allocator != nullptr && allocator->supports_free() && !allocator->is_stack_pool()) {
        allocator->free(g_global_sync_block);
    }
    g_global_sync_block = nullptr;
}

bool multi_global_sync_register(const char* name, void* buffer, uint64_t length, bool owner,
                                global_sync_callback callback)
{
    if (name == nullptr || buffer == nullptr) {
        return false;
    }
    const uint16_t id = id_of(name);
    global_sync_block* b = global_sync_find(id);
    if (b == nullptr) {
        b = make_block(id, length, owner);
        if (b == nullptr) {
            return false;
        }
        std::memcpy(b->data, buffer, b->length);
    }
    if (owner) {
        // A block received from a peer keeps no copies per connection:
        // owning it here would write them past the record.
        if (b->baselines == nullptr) {
            return false;
        }
        const multi_connection* const local = multi_get_local_connection();
        b->owner = local != nullptr ? multi_connection_index(local) : GLOBAL_SYNC_NO_OWNER;
        b->source = buffer;
        announce(b);
        return true;
    }
    b->receiver = buffer;
    if (b->source != nullptr && b->source != buffer) {
        std::memcpy(b->data, b->source, b->length);
    }
    std::memcpy(buffer, b->data, b->length < length ? b->length : length);
    b->callback = callback;
    return true;
}

void multi_global_sync_unregister(const char* name, bool tell_peers)
{
    global_sync_block* const b = name != nullptr ? global_sync_find(id_of(name)) : nullptr;
    if (b == nullptr) {
        return;
    }
    if (tell_peers) {
        b->source = nullptr;
        for_each_started_peer([&](multi_connection* c) {
            multi_packet p;
            if (begin(&p, GLOBAL_SYNC_WITHDRAW)) {
                bitstream_write_bytes(&p.stream, &b->id, 2);
                send(&p, c);
            }
        });
        b->owner = GLOBAL_SYNC_NO_OWNER;
        if (b->receiver == nullptr) {
            global_sync_free_block(b);
        }
        return;
    }
    b->receiver = nullptr;
    if (b->owner == GLOBAL_SYNC_NO_OWNER) {
        global_sync_free_block(b);
    }
}

void global_sync_poll()
{
    if (the_system() == nullptr) {
        return;
    }
    for_each_block([](global_sync_block* b) {
        if (!owned_here(b) || b->receiver == nullptr || std::memcmp(b->data, b->source, b->length) == 0) {
            return;
        }
        std::memcpy(b->data, b->source, b->length);
        if (b->receiver != b->source) {
            std::memcpy(b->receiver, b->data, b->length);
        }
        if (b->callback != nullptr) {
            b->callback(b->receiver);
        }
    });
}

void global_sync_send_updates(multi_connection* connection)
{
    synced_system* const system = the_system();
    if (system == nullptr || connection == nullptr || !synced_system_member_started(system, connection)) {
        return;
    }
    multi_packet p;
    if (!begin(&p, GLOBAL_SYNC_UPDATE)) {
        return;
    }
    uint8_t* const count_field = bitstream_write_bytes(&p.stream, k_zeros, 1);
    uint8_t count = 0;
    for_each_block([&](global_sync_block* b) {
        uint8_t* const copy = baseline_of(b, connection);
        if (!owned_here(b) || copy == nullptr || std::memcmp(copy, b->source, b->length) == 0 || count == 255 ||
            bitstream_free_bytes(&p.stream) < 2) {
            return;
        }
        bitstream_write_bytes(&p.stream, &b->id, 2);
        bitstream_write_byte_delta(&p.stream, static_cast<const uint8_t*>(b->source), copy,
                                   static_cast<uint32_t>(b->length));
        std::memcpy(copy, b->source, b->length);
        ++count;
    });
    if (count == 0 || count_field == nullptr) {
        ++g_global_sync_counters.updates_unchanged;
        multi_packet_free(&p);
        return;
    }
    *count_field = count;
    send(&p, connection);
}

void global_sync_send_all(multi_connection* connection)
{
    if (connection == nullptr || connection->local != 0 || g_global_sync_block == nullptr) {
        return;
    }
    multi_packet p;
    if (!begin(&p, GLOBAL_SYNC_FULL)) {
        return;
    }
    uint8_t* count_field = bitstream_write_bytes(&p.stream, k_zeros, 1);
    uint8_t count = 0;
    for_each_block([&](global_sync_block* b) {
        if (!owned_here(b)) {
            return;
        }
        if (bitstream_free_bytes(&p.stream) < b->length + 73 || count == 255) {
            if (count != 0 && count_field != nullptr) {
                *count_field = count;
                send(&p, connection);
            } else {
                multi_packet_free(&p);
            }
            count = 0;
            if (!begin(&p, GLOBAL_SYNC_FULL)) {
                count_field = nullptr;
                return;
            }
            count_field = bitstream_write_bytes(&p.stream, k_zeros, 1);
        }
        if (count_field == nullptr) {
            return;
        }
        write_entry(&p, b, connection);
        ++count;
    });
    if (count != 0 && count_field != nullptr) {
        *count_field = count;
        send(&p, connection);
    } else {
        multi_packet_free(&p);
    }
}

void global_sync_handle_message(multi_packet* packet, multi_sender* sender)
{
    multi_connection* const from = sender != nullptr ? sender->connection : nullptr;
    if (from == nullptr || g_global_sync_block == nullptr) {
        return;
    }
    const uint8_t index = multi_connection_index(from);
    uint32_t kind = 0;
    if (bitstream_remaining_bits(&packet->stream) < KIND_BITS) {
        return;
    }
    bitstream_read_bits(&packet->stream, &kind, KIND_BITS);
    switch (kind) {
        case GLOBAL_SYNC_FULL:
            bitstream_read_counted_ids(&packet->stream,
                                       [packet, index](uint16_t id) { return read_entry(packet, index, id); });
            return;
        case GLOBAL_SYNC_ANNOUNCE: {
            uint16_t id = 0;
            if (bitstream_read_bytes(&packet->stream, &id, 2)) {
                read_entry(packet, index, id);
            }
            return;
        }
        case GLOBAL_SYNC_UPDATE:
            bitstream_read_counted_ids(&packet->stream, [packet, index](uint16_t id) {
                global_sync_block* const b = global_sync_find(id);
                if (b == nullptr) {
                    return false;  // an unknown id ends the message: its length is unknown
                }
                if (owned_here(b) || b->owner != index) {
                    // Decoded only to step over it.
                    uint8_t scratch[GLOBAL_SYNC_MAX_LENGTH];
                    std::memcpy(scratch, b->data, b->length);
                    bitstream_read_byte_delta(&packet->stream, scratch, scratch, static_cast<uint32_t>(b->length));
                    ++g_global_sync_counters.entries_refused;
                    return true;
                }
                bitstream_read_byte_delta(&packet->stream, b->data, b->data, static_cast<uint32_t>(b->length));
                deliver(b);
                return true;
            });
            return;
        case GLOBAL_SYNC_WITHDRAW: {
            uint16_t id = 0;
            if (!bitstream_read_bytes(&packet->stream, &id, 2)) {
                return;
            }
            global_sync_block* const b = global_sync_find(id);
            if (b == nullptr || owned_here(b) || b->owner != index) {
                return;
            }
            b->owner = GLOBAL_SYNC_NO_OWNER;
            if (b->receiver == nullptr) {
                global_sync_free_block(b);
            }
            return;
        }
        default:
            return;  // kinds 4 to 7
    }
}

global_sync_block* global_sync_find(uint16_t id)
{
    global_sync_block* b = g_head;
    while (b != nullptr) {
        if (b->id == id) {
            return b;
        }
        b = b->next != g_head ? b->next : nullptr;
    }
    return nullptr;
}

global_sync_block* global_sync_find_by_name(const char* name)
{
    return name != nullptr ? global_sync_find(id_of(name)) : nullptr;
}

const global_sync_counters& global_sync_get_counters()
{
    return g_global_sync_counters;
}
