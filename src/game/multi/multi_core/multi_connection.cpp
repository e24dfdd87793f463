#include "game/multi/multi_core/multi_connection.h"

#include <cstring>

#include "game/multi/multi_core/delta_compression/dc_update.h"
#include "game/multi/multi_core/multi_clock.h"
#include "game/multi/multi_core/multi_link.h"
#include "game/multi/multi_core/multi_rate_control.h"
#include "game/multi/multi_core/multi_send.h"
#include "game/multi/multi_core/multi_session.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/jolib/util/threads/rwlock.h"
#include "platform/os/os.h"

namespace {

constexpr int32_t REMOTE_RATE = 57344;
constexpr uint32_t BUDGET_CAP_BITS = 253952;
constexpr uint32_t PRUNE_AGE_MS = 8000;

multi_connection g_connections[MULTI_MAX_CONNECTIONS];
rwlock_mt* pool_lock()
{
    static rwlock_mt lock;
    return &lock;
}

// Lock order: queue lock, then a connection's lock, then the free-ring lock.
os_critical_section g_queue_lock;
os_critical_section g_free_ring_lock;
os_critical_section g_callback_lock;

multi_reliable_block g_blocks[MULTI_BLOCK_POOL];
multi_reliable_block* g_free_blocks = nullptr;

multi_delivery_callback g_callbacks[MULTI_CALLBACK_POOL];
multi_delivery_callback* g_free_callbacks = nullptr;

multi_held_message g_held[MULTI_HELD_RECORDS];
multi_held_message* g_free_held = nullptr;
uint32_t g_free_held_count = 0;
alignas(16) uint8_t g_held_pages[MULTI_HELD_PAGE_BYTES];
page_mempool g_held_pool;

// The one buffer every datagram is assembled in; main thread only.
uint8_t g_datagram[MULTI_DATAGRAM_MAX];

// Takes the first entry off a free list under the lock that guards it;
// nullptr when the list is empty.
template <class T>
T* pop_free(T*& head, os_critical_section& lock)
{
    os_critical_section_scope guard(lock);
    T* const entry = head;
    if (entry != nullptr) {
        head = entry->next;
    }
    return entry;
}

bool time_reached(uint32_t now, uint32_t when)
{
    return static_cast<int32_t>(now - when) >= 0;
}

void connection_reset_block(multi_reliable_block* block)
{
    block->id = -1;
    block->length = 0;
    block->message_count = 0;
    block->open_time = 0;
    block->first_send_time = 0;
    block->resend_time = 0xFFFFFFFFu;
    block->send_count = 0;
    block->callbacks = nullptr;
    block->next = nullptr;
}

void free_callbacks(multi_delivery_callback* list)
{
    os_critical_section_scope guard(g_callback_lock);
    while (list != nullptr) {
        multi_delivery_callback* const next = list->next;
        list->function = nullptr;
        list->user = nullptr;
        list->next = g_free_callbacks;
        g_free_callbacks = list;
        list = next;
    }
}

void free_block(multi_reliable_block* block)
{
    free_callbacks(block->callbacks);
    connection_reset_block(block);
    os_critical_section_scope guard(g_free_ring_lock);
    block->next = g_free_blocks;
    g_free_blocks = block;
}

void return_blocks(multi_connection* c)
{
    os_critical_section_scope guard(c->lock);
    while (c->blocks != nullptr) {
        multi_reliable_block* const block = c->blocks;
        c->blocks = block->next;
        free_block(block);
    }
    c->blocks_held = 0;
}

void return_held(multi_connection* c)
{
    while (c->held != nullptr) {
        multi_held_message* const record = c->held;
        c->held = record->next;
        multi_held_message_free(record);
    }
}

void init_bandwidth(multi_connection* c)
{
    multi_bandwidth_history& h = c->bandwidth;
    std::memset(&h, 0, sizeof(h));
    h.window = static_cast<uint8_t>(c->datagrams_per_second < 30 ? c->datagrams_per_second : 30);
    h.payload_bytes = static_cast<uint16_t>(c->payload_bytes);
    const uint32_t budget = static_cast<uint32_t>(c->payload_bytes * c->datagrams_per_second);
    h.budget = budget < 57344u ? budget : 57344u;
}

// Clears what set-up and re-addressing both clear.
void clear_protocol_state(multi_connection* c)
{
    c->seqs_to_ack_count = 0;
    c->seqs_sent_once = 0;
    std::memset(c->expected_stream_seq, 0, sizeof(c->expected_stream_seq));
    std::memset(c->next_stream_seq, 0, sizeof(c->next_stream_seq));
    c->outgoing_used = 0;
    c->ack_reply_count = 0;
    c->recent_count = 0;
    c->announced_rate = 0;
    c->backlog = false;
    c->synced_state = 0;
    timestamp_init_unset(&c->send_timer);
    timestamp_init_unset(&c->send_limit_timer);
    c->trend = 0;
    std::memset(c->rtt_samples, 0, sizeof(c->rtt_samples));
    c->rtt_position = 0;
    c->rtt_count = 0;
    c->rtt_median = 0;
    c->link_flags = 0;
    timestamp_init_unset(&c->link_flag_timer);
    c->qos_value = 0;
    c->wanted_rate = MULTI_RATE_NO_LIMIT;
    timestamp_init_unset(&c->wanted_rate_timer);
    c->wanted_rate_count = 0;
    multi_send_records_reset(c);
    if (c->next_block_id == 0xFFFF) {
        c->next_block_id = 0;
    }
    c->datagrams_per_second = 10;
    c->send_interval = 100;
    c->payload_bytes = 1033;
    c->warm_up_start = multi_now_ms();
    init_bandwidth(c);
}

void set_state_locked(multi_connection* c, uint32_t state)
{
    if (c->state <= MULTI_STATE_PENDING) {
        c->state = state;
        multi_session_connection_state_changed(c->session, c);
    }
}

// A free id for a block: the counter's next value that no block of the ring
// holds; 0xFFFF is never used (it ends the block list on the wire).
uint16_t next_block_id(multi_connection* c)
{
    for (uint32_t attempt = 0; attempt <= MULTI_BLOCKS_PER_CONNECTION; ++attempt) {
        const uint16_t id = c->next_block_id;
        c->next_block_id = static_cast<uint16_t>(id >= 0xFFFE ? 0 : id + 1);
        bool held = false;
        for (const multi_reliable_block* b = c->blocks; b != nullptr; b = b->next) {
            if (b->id == id) {
                held = true;
                break;
            }
        }
        if (!held) {
            return id;
        }
    }
    return c->next_block_id;  // unreachable: at most 128 ids are held
}

bool send_bytes(multi_connection* c, const uint8_t* bytes, uint32_t length)
{
    os_critical_section_scope guard(multi_transport_mutex());
    return transport_send(&c->address, bytes, length);
}

}  // namespace

// ---- pools ----

void multi_connections_init_pools()
{
    pool_lock()->lock_write();
    for (multi_connection& c : g_connections) {
        c.in_use = 0;
        c.blocks = nullptr;
        c.held = nullptr;
        c.next_block_id = 0;
    }
    pool_lock()->unlock_write();
    {
        os_critical_section_scope guard(g_free_ring_lock);
        g_free_blocks = nullptr;
        for (uint32_t i = MULTI_BLOCK_POOL; i-- > 0;) {
            connection_reset_block(&g_blocks[i]);
            g_blocks[i].next = g_free_blocks;
            g_free_blocks = &g_blocks[i];
        }
    }
    {
        os_critical_section_scope guard(g_callback_lock);
        g_free_callbacks = nullptr;
        for (uint32_t i = MULTI_CALLBACK_POOL; i-- > 0;) {
            g_callbacks[i] = {nullptr, nullptr, g_free_callbacks};
            g_free_callbacks = &g_callbacks[i];
        }
    }
    g_free_held = nullptr;
    for (uint32_t i = MULTI_HELD_RECORDS; i-- > 0;) {
        g_held[i] = {};
        g_held[i].next = g_free_held;
        g_free_held = &g_held[i];
    }
    g_free_held_count = MULTI_HELD_RECORDS;
    page_mempool_init(&g_held_pool, g_held_pages, sizeof(g_held_pages), 32, "reliable in-order payloads", 8, 0);
}

void multi_connections_shutdown()
{
    for (multi_connection& c : g_connections) {
        if (c.in_use != 0) {
            multi_connection_release(&c);
        }
    }
    os_critical_section_scope guard(g_free_ring_lock);
    g_free_blocks = nullptr;
}

multi_connection* multi_connection_create(const multi_address* address, uint8_t index, multi_session* session,
                                          const online_user_id* user_ids, bool local)
{
    multi_connection* found = nullptr;
    pool_lock()->lock_write();
    for (multi_connection& c : g_connections) {
        if (c.in_use == 0) {
            found = &c;
            found->in_use = 1;
            break;
        }
    }
    pool_lock()->unlock_write();
    if (found == nullptr) {
        return nullptr;
    }
    static const char16_t unknown[] = u"UNKNOWN";
    std::memset(found->name, 0, sizeof(found->name));
    std::memset(found->display_name, 0, sizeof(found->display_name));
    std::memcpy(found->display_name, unknown, sizeof(unknown));
    multi_connection_init(found, index, address, session, user_ids, local);
    return found;
}

void multi_connection_init(multi_connection* c, uint8_t index, const multi_address* address, multi_session* session,
                           const online_user_id* user_ids, bool local)
{
    // A connection set up again leaves the ring of its former session
    // rather than leave that ring pointing at it.
    multi_session_ring_remove(c->session, c);
    c->index = index;
    c->address = *address;
    c->session = session;
    if (user_ids != nullptr) {
        c->user_ids = *user_ids;
    } else {
        online_user_id_clear(&c->user_ids);
    }
    c->local = local ? 1 : 0;
    return_blocks(c);
    return_held(c);
    c->in_use = 1;
    c->ready = 0;
    c->player_net_id = 0;
    c->member_state = 0;
    c->voice = 0;
    c->configured_rate = local ? static_cast<int32_t>(multi_local_budget()) : REMOTE_RATE;
    c->member = 0;
    c->last_receive_time = multi_now_ms();
    c->ring_next = nullptr;
    c->ring_prev = nullptr;
    clear_protocol_state(c);
    c->objects_awaiting_count = 0;
    c->object_states = nullptr;
    c->update_sequence = 0;
    c->update_ack_count = 0;
    for (multi_replication_log_entry& record : c->update_log) {
        record.sequence = MULTI_UPDATE_LOG_EMPTY;
        record.count = 0;
    }
    c->update_log_newest = 0;
    c->update_log_newest_sequence = MULTI_UPDATE_LOG_EMPTY;
    c->state = MULTI_STATE_IDLE;
    if (local) {
        // The budget setting applies to every local connection.
        multi_set_local_budget(multi_local_budget());
    } else {
        multi_share_bandwidth();
    }
}

void multi_connection_readdress(multi_connection* c, uint8_t index, const multi_address* address)
{
    c->index = index;
    return_blocks(c);
    return_held(c);
    clear_protocol_state(c);
    dc_connection_reset(c);
    set_state_locked(c, MULTI_STATE_READDRESSED);
    c->address = *address;
    multi_share_bandwidth();
}

void multi_connection_release(multi_connection* c)
{
    return_blocks(c);
    return_held(c);
    // A released slot must not stay reachable through its session's ring.
    multi_session_ring_remove(c->session, c);
    c->session = nullptr;
    c->state = MULTI_STATE_IDLE;
    c->member = 0;
    pool_lock()->lock_write();
    c->in_use = 0;
    pool_lock()->unlock_write();
    multi_share_bandwidth();
}

multi_connection* multi_connection_find_by_address(const multi_address* address)
{
    multi_connection* found = nullptr;
    pool_lock()->lock_read();
    for (multi_connection& c : g_connections) {
        if (c.in_use != 0 && multi_address_same_peer(&c.address, address)) {
            found = &c;
            break;
        }
    }
    pool_lock()->unlock_read();
    return found;
}

multi_connection* multi_find_local_connection()
{
    multi_connection* found = nullptr;
    pool_lock()->lock_read();
    for (multi_connection& c : g_connections) {
        if (c.in_use != 0 && c.local != 0) {
            found = &c;
            break;
        }
    }
    pool_lock()->unlock_read();
    return found;
}

uint32_t multi_connections_snapshot(multi_connection** out, uint32_t capacity)
{
    uint32_t count = 0;
    pool_lock()->lock_read();
    for (multi_connection& c : g_connections) {
        if (c.in_use != 0 && count < capacity) {
            out[count++] = &c;
        }
    }
    pool_lock()->unlock_read();
    return count;
}

// ---- queues ----

void multi_connection_return_unsent_blocks(multi_connection* c)
{
    os_critical_section_scope guard(c->lock);
    multi_reliable_block** link = &c->blocks;
    while (*link != nullptr) {
        multi_reliable_block* const block = *link;
        if (block->id != -1) {
            link = &block->next;
            continue;
        }
        *link = block->next;
        --c->blocks_held;
        free_block(block);
    }
}

void multi_connection_clear_objects(multi_connection* c)
{
    c->objects_awaiting_count = 0;
}

multi_reliable_block* multi_connection_add_reliable(multi_connection* c, const uint8_t* bytes, uint32_t length,
                                                    multi_delivery_fn callback, void* user)
{
    // A block holds below 512 bytes, so a longer message can never be stored
    // (it would overrun the block).
    if (c->state > MULTI_STATE_PENDING || length > MULTI_MESSAGE_MAX || length >= MULTI_BLOCK_DATA) {
        return nullptr;
    }
    os_critical_section_scope queue_guard(g_queue_lock);
    os_critical_section_scope guard(c->lock);
    multi_reliable_block* chosen = nullptr;
    multi_reliable_block* last = nullptr;
    for (multi_reliable_block* b = c->blocks; b != nullptr; b = b->next) {
        last = b;
        if (b->id == -1 && b->message_count < 254 && b->length + length < MULTI_BLOCK_DATA &&
            (chosen == nullptr || static_cast<int32_t>(b->open_time - chosen->open_time) < 0)) {
            chosen = b;
        }
    }
    if (chosen == nullptr) {
        if (c->blocks_held < MULTI_BLOCKS_PER_CONNECTION) {
            chosen = pop_free(g_free_blocks, g_free_ring_lock);
        }
        if (chosen == nullptr) {
            set_state_locked(c, MULTI_STATE_NO_BLOCK);
            return nullptr;
        }
        connection_reset_block(chosen);
        if (last != nullptr) {
            last->next = chosen;
        } else {
            c->blocks = chosen;
        }
        ++c->blocks_held;
    }
    if (chosen->length == 0) {
        chosen->open_time = multi_now_ms();
    }
    std::memcpy(chosen->data + chosen->length, bytes, length);
    chosen->length = static_cast<uint16_t>(chosen->length + length);
    ++chosen->message_count;
    if (callback != nullptr) {
        multi_delivery_callback* const entry = pop_free(g_free_callbacks, g_callback_lock);
        if (entry == nullptr) {
            set_state_locked(c, MULTI_STATE_NO_CALLBACK);
            return nullptr;
        }
        entry->function = callback;
        entry->user = user;
        entry->next = chosen->callbacks;
        chosen->callbacks = entry;
    }
    return chosen;
}

bool multi_connection_add_unreliable(multi_connection* c, const uint8_t* bytes, uint32_t length)
{
    if (c->state > MULTI_STATE_SILENT || length > MULTI_MESSAGE_MAX) {
        return false;
    }
    os_critical_section_scope guard(g_queue_lock);
    if (c->outgoing_used + length < MULTI_DATAGRAM_MAX) {
        std::memcpy(c->outgoing + c->outgoing_used, bytes, length);
        c->outgoing_used = static_cast<uint16_t>(c->outgoing_used + length);
    }
    return true;
}

void multi_connection_remove_callbacks(multi_connection* c, multi_delivery_fn function, void* user)
{
    os_critical_section_scope guard(c->lock);
    for (multi_reliable_block* b = c->blocks; b != nullptr; b = b->next) {
        multi_delivery_callback** link = &b->callbacks;
        while (*link != nullptr) {
            multi_delivery_callback* const entry = *link;
            if (entry->function == function && entry->user == user) {
                *link = entry->next;
                entry->next = nullptr;
                free_callbacks(entry);
            } else {
                link = &entry->next;
            }
        }
    }
}

// ---- datagrams ----

bool multi_filler_allowed()
{
    return multi_bandwidth_probing();
}

namespace {

// The next block to place, or null: a block due for resending first, else
// one never sent. The first block of a datagram always qualifies; later
// ones must leave 50 bytes of the budget for other messages.
multi_reliable_block* pick_block(multi_connection* c, uint32_t budget, uint32_t p, bool first, uint32_t now)
{
    multi_reliable_block* unsent = nullptr;
    for (multi_reliable_block* b = c->blocks; b != nullptr; b = b->next) {
        const bool fits_budget = first || budget >= b->length + p + 50u;
        // Never past the datagram limit, whatever budget the caller gives.
        const bool fits_datagram = p + 3u + b->length + 2u <= MULTI_DATAGRAM_MAX;
        if (!fits_budget || !fits_datagram || b->length == 0) {
            continue;
        }
        if (b->id != -1) {
            if (time_reached(now, b->resend_time)) {
                return b;
            }
        } else if (unsent == nullptr) {
            unsent = b;
        }
    }
    return unsent;
}

// Hands each whole message of the connection's outgoing queue, in order, to
// `each(type, bytes, size)`; the walk ends at the first that does not parse.
// The caller holds the queue lock.
template <class Each>
void for_each_outgoing_message(const multi_connection* c, Each&& each)
{
    uint32_t offset = 0;
    multi_packet message;
    while (offset < c->outgoing_used) {
        const uint32_t at = offset;
        if (!multi_packet_parse_next(&message, c->outgoing, c->outgoing_used, &offset)) {
            break;
        }
        each(multi_packet_type_id(&message), c->outgoing + at, offset - at);
    }
}

}  // namespace

bool multi_connection_send_datagram(multi_connection* c, uint32_t budget)
{
    if (c->state > MULTI_STATE_SILENT) {
        return false;
    }
    const uint32_t now = multi_now_ms();
    multi_send_record& record = c->send_records[c->current_send_record];
    record.time_sent = now;
    put_be16(g_datagram, record.sequence);
    uint32_t p = 2;
    {
        os_critical_section_scope guard(c->lock);
        bool first = true;
        while (multi_reliable_block* const b = pick_block(c, budget, p, first, now)) {
            if (b->id == -1) {
                b->id = next_block_id(c);
                b->first_send_time = now;
            }
            put_be16(g_datagram + p, static_cast<uint16_t>(b->id));
            g_datagram[p + 2] = b->message_count;
            std::memcpy(g_datagram + p + 3, b->data, b->length);
            b->resend_time = now + MULTI_RESEND_MS;
            ++b->send_count;
            p += b->length + 3u;
            first = false;
        }
    }
    put_be16(g_datagram + p, MULTI_BLOCK_END);
    p += 2;
    {
        os_critical_section_scope guard(g_queue_lock);
        for (int pass = 0; pass < 2; ++pass) {
            for_each_outgoing_message(c, [&](uint8_t type, const uint8_t* bytes, uint32_t size) {
                const bool urgent = type == MULTI_TYPE_ACKS || type == MULTI_TYPE_ACK_REPLY || type == MULTI_TYPE_VOICE;
                if (urgent != (pass == 0)) {
                    return;
                }
                if (p + size < MULTI_DATAGRAM_MAX && (pass == 0 || p + size < budget)) {
                    std::memcpy(g_datagram + p, bytes, size);
                    p += size;
                }
            });
        }
        c->outgoing_used = 0;
    }
    if (p <= 4) {
        return true;
    }
    if (multi_filler_allowed()) {
        uint32_t t = multi_bandwidth_remaining(&c->bandwidth);
        const uint32_t payload_bits = 8u * static_cast<uint32_t>(c->payload_bytes);
        t = (t < payload_bits ? t : payload_bits) / 8;
        t = t < budget ? t : budget;
        t = t < MULTI_DATAGRAM_MAX ? t : MULTI_DATAGRAM_MAX;
        if (p < t && t - p > 3) {
            g_datagram[p] = MULTI_TYPE_BULLTACO;
            const uint16_t length = static_cast<uint16_t>(t - p - 3);
            put_le16(g_datagram + p + 1, length);
            std::memset(g_datagram + p + 3, 0, length);
            p = t;
        }
    }
    if (send_bytes(c, g_datagram, p)) {
        c->send_records[c->current_send_record].bits_sent += 8 * p + 224;
        c->bandwidth.slots[c->bandwidth.current] += static_cast<int32_t>(8 * p);
        if (time_reached(now, c->warm_up_start + MULTI_WARM_UP_MS)) {
            if (c->current_send_record + 1 >= MULTI_SEND_RECORDS) {
                // Pruning has not run: the oldest record gives way.
                std::memmove(&c->send_records[0], &c->send_records[1],
                             sizeof(multi_send_record) * (MULTI_SEND_RECORDS - 1));
                --c->current_send_record;
            }
            multi_send_record& fresh = c->send_records[++c->current_send_record];
            fresh = {c->next_datagram_seq, 0, 0, 0, 0};
            c->next_datagram_seq = static_cast<uint16_t>(c->next_datagram_seq + 1);
            if (c->next_datagram_seq == 0xFFFF) {
                c->next_datagram_seq = 0;
            }
        }
    } else {
        set_state_locked(c, MULTI_STATE_SEND_FAILED);
    }
    return true;
}

void multi_connection_send_voice_datagram(multi_connection* c)
{
    if (c->state > MULTI_STATE_SILENT) {
        return;
    }
    put_be16(g_datagram, MULTI_SEQ_VOICE);
    put_be16(g_datagram + 2, MULTI_BLOCK_END);
    uint32_t p = 4;
    uint32_t copied = 0;
    {
        os_critical_section_scope guard(g_queue_lock);
        uint8_t kept[MULTI_DATAGRAM_MAX];
        uint32_t kept_used = 0;
        for_each_outgoing_message(c, [&](uint8_t type, const uint8_t* bytes, uint32_t size) {
            if (type == MULTI_TYPE_VOICE && p + size < MULTI_DATAGRAM_MAX) {
                std::memcpy(g_datagram + p, bytes, size);
                p += size;
                ++copied;
            } else {
                std::memcpy(kept + kept_used, bytes, size);
                kept_used += size;
            }
        });
        std::memcpy(c->outgoing, kept, kept_used);
        c->outgoing_used = static_cast<uint16_t>(kept_used);
    }
    if (copied != 0 && !send_bytes(c, g_datagram, p)) {
        set_state_locked(c, MULTI_STATE_SEND_FAILED);
    }
}

uint32_t multi_connection_estimate_datagram(multi_connection* c, uint32_t budget)
{
    const uint32_t now = multi_now_ms();
    uint32_t p = 2;
    os_critical_section_scope guard(c->lock);
    // The same choice as the assembly, without taking ids or times.
    bool first = true;
    for (multi_reliable_block* b = c->blocks; b != nullptr; b = b->next) {
        const bool due = b->id == -1 || time_reached(now, b->resend_time);
        if (due && b->length != 0 && (first || budget >= b->length + p + 50u)) {
            p += b->length + 3u;
            first = false;
        }
    }
    return c->outgoing_used + (p - 2) + 9;
}

uint32_t multi_connection_reliable_in_flight(multi_connection* c)
{
    uint32_t total = 0;
    os_critical_section_scope guard(c->lock);
    for (const multi_reliable_block* b = c->blocks; b != nullptr; b = b->next) {
        if (b->send_count != 0) {
            total += b->length;
        }
    }
    return total;
}

void multi_connection_note_datagram(multi_connection* c, uint16_t sequence)
{
    if (c->state < MULTI_STATE_PENDING && sequence != MULTI_SEQ_VOICE && c->seqs_to_ack_count < MULTI_ACK_SEQS) {
        c->seqs_to_ack[c->seqs_to_ack_count++] = sequence;
    }
    c->last_receive_time = multi_now_ms();
}

void multi_connection_note_block(multi_connection* c, uint16_t block_id)
{
    uint32_t i = 0;
    while (i < c->recent_count && c->recent_blocks[i] != block_id) {
        ++i;
    }
    if (i < c->recent_count) {
        std::memmove(&c->recent_blocks[i], &c->recent_blocks[i + 1], (c->recent_count - i - 1) * sizeof(uint16_t));
        --c->recent_count;
    } else if (c->recent_count == MULTI_RECENT_BLOCKS) {
        std::memmove(&c->recent_blocks[0], &c->recent_blocks[1], (MULTI_RECENT_BLOCKS - 1) * sizeof(uint16_t));
        --c->recent_count;
    }
    c->recent_blocks[c->recent_count++] = block_id;
    if (c->ack_reply_count < MULTI_ACK_REPLY_ENTRIES) {
        c->ack_replies[c->ack_reply_count++] = {block_id, 0};
    }
}

bool multi_connection_block_seen(const multi_connection* c, uint16_t block_id)
{
    for (uint32_t i = 0; i < c->recent_count; ++i) {
        if (c->recent_blocks[i] == block_id) {
            return true;
        }
    }
    return false;
}

uint32_t multi_connection_send_ack_reply(multi_connection* c, uint32_t max_bytes)
{
    const uint32_t room = max_bytes >= 4 ? (max_bytes - 4) / 2 : 0;
    const uint32_t n = c->ack_reply_count < room ? c->ack_reply_count : room;
    if (n == 0) {
        c->backlog = c->backlog || c->ack_reply_count != 0;
        return 0;
    }
    multi_packet message;
    if (!multi_packet_begin(&message, MULTI_TYPE_ACK_REPLY)) {
        return 0;
    }
    const uint8_t count = static_cast<uint8_t>(n);
    bitstream_write_bytes(&message.stream, &count, 1);
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t id = c->ack_replies[i].block_id;
        bitstream_write_bytes(&message.stream, &id, 2);
        ++c->ack_replies[i].times_sent;
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < c->ack_reply_count; ++i) {
        if (c->ack_replies[i].times_sent < 2) {
            c->ack_replies[kept++] = c->ack_replies[i];
        }
    }
    const bool all_fitted = n == c->ack_reply_count;
    c->ack_reply_count = static_cast<uint8_t>(kept);
    multi_packet_finish(&message);
    const uint32_t size = multi_packet_size(&message);
    if (size > max_bytes) {
        c->backlog = c->backlog || kept != 0;
        return 0;
    }
    multi_connection_queue_unreliable(c, &message);
    if (kept != 0 && !all_fitted) {
        c->backlog = true;
    }
    return size;
}

void multi_connection_send_acks(multi_connection* c)
{
    if (c->local != 0 || c->seqs_to_ack_count == 0) {
        return;
    }
    if (c->state >= MULTI_STATE_PENDING) {
        multi_send_records_reset(c);
        return;
    }
    multi_packet message;
    if (!multi_packet_begin(&message, MULTI_TYPE_ACKS)) {
        return;
    }
    const uint8_t count = static_cast<uint8_t>(c->seqs_to_ack_count);
    bitstream_write_bytes(&message.stream, &count, 1);
    for (uint32_t i = 0; i < c->seqs_to_ack_count; ++i) {
        if (bitstream_free_bytes(&message.stream) >= 2) {
            bitstream_write_bytes(&message.stream, &c->seqs_to_ack[i], 2);
        }
    }
    multi_connection_queue_unreliable(c, &message);
    const uint32_t drop = c->seqs_sent_once;
    const uint32_t left = c->seqs_to_ack_count - drop;
    std::memmove(&c->seqs_to_ack[0], &c->seqs_to_ack[drop], left * sizeof(uint16_t));
    c->seqs_to_ack_count = static_cast<uint16_t>(left);
    c->seqs_sent_once = static_cast<uint16_t>(left);
}

void multi_ack_reply_handler(multi_packet* packet, multi_sender* sender)
{
    multi_connection* const c = sender != nullptr ? sender->connection : nullptr;
    if (c == nullptr) {
        return;
    }
    bitstream_read_counted_ids(&packet->stream, [c](uint16_t id) {
        multi_reliable_block* found = nullptr;
        {
            os_critical_section_scope guard(c->lock);
            multi_reliable_block** link = &c->blocks;
            while (*link != nullptr) {
                if ((*link)->id == static_cast<int32_t>(id)) {
                    found = *link;
                    *link = found->next;
                    --c->blocks_held;
                    break;
                }
                link = &(*link)->next;
            }
        }
        if (found == nullptr) {
            return true;
        }
        for (multi_delivery_callback* cb = found->callbacks; cb != nullptr; cb = cb->next) {
            cb->function(cb->user);
        }
        free_block(found);
        return true;
    });
}

void multi_acks_handler(multi_packet* packet, multi_sender* sender)
{
    multi_connection* const c = sender != nullptr ? sender->connection : nullptr;
    if (c == nullptr || (c->index > 1 && c->index != 255)) {
        return;
    }
    const uint32_t now = multi_now_ms();
    bitstream_read_counted_ids(&packet->stream, [c, now](uint16_t sequence) {
        for (uint32_t r = 0; r < c->current_send_record; ++r) {
            multi_send_record& record = c->send_records[r];
            if (record.sequence != sequence) {
                continue;
            }
            if (record.acknowledged == 0) {
                record.acknowledged = 1;
                // Half the round trip: the sample the link quality keeps.
                multi_connection_add_rtt_sample(c, static_cast<int32_t>((now - record.time_sent) / 2));
            }
            break;
        }
        return true;
    });
}

// ---- held in-order messages ----

multi_held_message* multi_held_message_alloc(uint32_t bytes)
{
    if (g_free_held == nullptr) {
        return nullptr;
    }
    uint8_t* const storage = static_cast<uint8_t*>(g_held_pool.alloc(bytes != 0 ? bytes : 1));
    if (storage == nullptr) {
        return nullptr;
    }
    multi_held_message* const record = g_free_held;
    g_free_held = record->next;
    --g_free_held_count;
    record->next = nullptr;
    record->bytes = storage;
    record->length = static_cast<uint16_t>(bytes);
    return record;
}

void multi_held_message_free(multi_held_message* record)
{
    if (record == nullptr) {
        return;
    }
    g_held_pool.free(record->bytes);
    record->bytes = nullptr;
    record->next = g_free_held;
    g_free_held = record;
    ++g_free_held_count;
}

uint32_t multi_held_free_records()
{
    return g_free_held_count;
}

// ---- bookkeeping ----

uint32_t multi_bandwidth_remaining(const multi_bandwidth_history* h)
{
    int64_t sum = 0;
    for (uint32_t i = 0; i < h->window && i < 30; ++i) {
        sum += h->slots[(h->current + 30 - i) % 30];
    }
    return sum >= h->budget ? 0 : static_cast<uint32_t>(h->budget - sum);
}

void multi_bandwidth_history_advance(multi_bandwidth_history* h, uint32_t budget_bits, uint32_t window,
                                     uint16_t payload_bytes)
{
    h->window = static_cast<uint8_t>(window < 30 ? window : 30);
    h->payload_bytes = payload_bytes;
    h->current = static_cast<uint8_t>(h->current >= 29 ? 0 : h->current + 1);
    h->slots[h->current] = 0;
    h->budget = budget_bits < BUDGET_CAP_BITS ? budget_bits : BUDGET_CAP_BITS;
}

void multi_send_records_prune()
{
    const uint32_t now = multi_now_ms();
    multi_connection* list[MULTI_MAX_CONNECTIONS];
    const uint32_t count = multi_connections_snapshot(list, MULTI_MAX_CONNECTIONS);
    for (uint32_t n = 0; n < count; ++n) {
        multi_connection* const c = list[n];
        for (uint32_t i = 1; i <= c->current_send_record; ++i) {
            if (now - c->send_records[i].time_sent < PRUNE_AGE_MS) {
                if (i > 1) {
                    const uint32_t drop = i - 1;
                    std::memmove(&c->send_records[0], &c->send_records[drop],
                                 (c->current_send_record - drop + 1) * sizeof(multi_send_record));
                    c->current_send_record -= drop;
                }
                break;
            }
        }
    }
}

void multi_send_records_reset(multi_connection* c)
{
    c->current_send_record = 0;
    c->send_records[0] = {0, 0, 0, 0, 0};
    c->next_datagram_seq = 1;
    c->seqs_to_ack_count = 0;
    c->seqs_sent_once = 0;
}

void multi_send_records_exclude(multi_connection* c)
{
    for (uint32_t i = 0; i < c->current_send_record; ++i) {
        c->send_records[i].excluded = 1;
    }
}

bool multi_connection_is_host(const multi_connection* c)
{
    return c != nullptr && c->session != nullptr && c->session->host == c;
}

multi_connection* multi_get_host_connection()
{
    multi_session* const session = multi_session_get_current();
    return session != nullptr ? session->host : nullptr;
}

multi_connection* multi_get_first_remote_connection()
{
    multi_session* const session = multi_session_get_current();
    if (session == nullptr) {
        return nullptr;
    }
    multi_connection* list[MULTI_MAX_CONNECTIONS];
    const uint32_t count = multi_connections_snapshot(list, MULTI_MAX_CONNECTIONS);
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i]->local == 0 && list[i]->session == session) {
            return list[i];
        }
    }
    return nullptr;
}

bool multi_connection_has_object(const multi_connection* c, object_handle object)
{
    const uint32_t count =
        c->objects_awaiting_count < MULTI_OBJECTS_AWAITING ? c->objects_awaiting_count : MULTI_OBJECTS_AWAITING;
    for (uint32_t i = 0; i < count; ++i) {
        if (c->objects_awaiting[i] == object) {
            return true;
        }
    }
    return false;
}

uint8_t multi_connection_index(const multi_connection* c)
{
    return c->index;
}
void multi_connection_set_index(multi_connection* c, uint8_t index)
{
    c->index = index;
}
void multi_connection_set_state(multi_connection* c, uint32_t state)
{
    set_state_locked(c, state);
}
