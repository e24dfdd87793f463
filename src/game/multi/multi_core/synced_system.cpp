#include "game/multi/multi_core/synced_system.h"

#include <cstring>
#include <new>

#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_session.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/memory/allocator.h"

namespace {

constexpr uint8_t TYPE_SYNCED_SYS = 26;

enum : int32_t {
    KIND_JOINED = 0,
    KIND_LEFT = 1,
    KIND_STARTED = 2,
    KIND_VALUE = 4,
    KIND_STATE_LIST = 5,
    KIND_VOTE = 6,
};

struct pool_state {
    synced_system* systems = nullptr;
    synced_system_member* records = nullptr;
    uint32_t system_count = 0;
    uint32_t member_count = 0;
    synced_system* free_list = nullptr;
    synced_system* active_list = nullptr;
};
pool_state g_synced_pool;

void list_remove(synced_system** head, synced_system* s)
{
    if (s->prev != nullptr) {
        s->prev->next = s->next;
    } else if (*head == s) {
        *head = s->next;
    }
    if (s->next != nullptr) {
        s->next->prev = s->prev;
    }
    s->next = nullptr;
    s->prev = nullptr;
}

void list_push(synced_system** head, synced_system* s)
{
    s->prev = nullptr;
    s->next = *head;
    if (*head != nullptr) {
        (*head)->prev = s;
    }
    *head = s;
}

synced_system_member* record_of(const synced_system* s, const multi_connection* c)
{
    if (s == nullptr || c == nullptr || s->members == nullptr || c->index >= s->member_count) {
        return nullptr;
    }
    return &s->members[c->index];
}

multi_connection* connection_with_index(const synced_system* s, uint32_t index)
{
    return index == SYNCED_SYSTEM_NO_VOTE ? nullptr : multi_session_find_member(s->session, index);
}

void notify(synced_system* s, uint32_t event, multi_connection* c)
{
    for (synced_system_callback& slot : s->callbacks) {
        if (slot.function != nullptr && (slot.mask & event) != 0) {
            slot.function(s, event, c, slot.argument);
        }
    }
}

bool synced_system_begin(multi_packet* p, uint8_t id, int32_t kind)
{
    if (!multi_packet_begin(p, TYPE_SYNCED_SYS)) {
        return false;
    }
    const int8_t k = static_cast<int8_t>(kind);
    bitstream_write_bytes(&p->stream, &id, 1);
    bitstream_write_bytes(&p->stream, &k, 1);
    return true;
}

void write_vote(multi_packet* p, const synced_system_member* m)
{
    const uint8_t vote = m != nullptr ? m->vote : SYNCED_SYSTEM_NO_VOTE;
    const uint8_t agreed = m != nullptr ? m->agreed : SYNCED_SYSTEM_NO_VOTE;
    bitstream_write_bytes(&p->stream, &vote, 1);
    bitstream_write_bytes(&p->stream, &agreed, 1);
}

// Votes and values read from a peer: a short message leaves them as preset.
void read_vote(multi_packet* p, synced_system_member* m)
{
    bitstream_read_bytes(&p->stream, &m->vote, 1);
    bitstream_read_bytes(&p->stream, &m->agreed, 1);
}

// To the session's remote connections this machine has sent its state list.
void send_to_flagged(synced_system* s, multi_packet* p)
{
    for (multi_connection* c = multi_session_ring_next(s->session, nullptr); c != nullptr;
         c = multi_session_ring_next(s->session, c)) {
        if (c->local == 0 && c->synced_state != 0) {
            multi_packet_send(p, c);
        }
    }
}

struct election_outcome {
    bool lost = false;
    bool elected = false;
};

// Members of the election: the session's registered members with a record.
template <class visit>
void each_member(synced_system* s, visit&& v)
{
    for (multi_connection* c = multi_session_ring_next(s->session, nullptr); c != nullptr;
         c = multi_session_ring_next(s->session, c)) {
        synced_system_member* const m = record_of(s, c);
        if (c->member != 0 && m != nullptr) {
            v(c, m);
        }
    }
}

bool all_vote_for(synced_system* s, uint8_t candidate)
{
    bool all = true;
    each_member(s, [&](multi_connection*, synced_system_member* m) { all = all && m->vote == candidate; });
    return all;
}

void run_election(synced_system* s, bool send, election_outcome* out)
{
    synced_system_member* const local = s->local_member;
    if (local == nullptr) {
        return;
    }
    uint8_t candidate = SYNCED_SYSTEM_NO_VOTE;
    bool first = true;
    bool same = true;
    each_member(s, [&](multi_connection*, synced_system_member* m) {
        if (first) {
            candidate = m->vote;
            first = false;
        } else if (m->vote != candidate) {
            same = false;
        }
    });
    if (!same) {
        candidate = SYNCED_SYSTEM_NO_VOTE;
    }
    multi_connection* const l = connection_with_index(s, candidate);
    uint8_t agreed = SYNCED_SYSTEM_NO_VOTE;
    if (l != nullptr && l == s->leader && s->leader_record != nullptr && s->leader_record->started != 0) {
        agreed = candidate;
    } else {
        if (s->leader != nullptr) {
            s->leader = nullptr;
            s->leader_record = nullptr;
            out->lost = true;
        }
        const synced_system_member* const lm = record_of(s, l);
        if (l == nullptr || l->member == 0 || lm == nullptr || lm->started == 0) {
            candidate = SYNCED_SYSTEM_NO_VOTE;
            each_member(s, [&](multi_connection* c, synced_system_member* m) {
                if (m->started != 0 && c->index < candidate) {
                    candidate = c->index;
                }
            });
        }
    }
    bool changed = false;
    if (local->vote != candidate) {
        local->vote = candidate;
        changed = true;
    }
    if (agreed == SYNCED_SYSTEM_NO_VOTE && candidate != SYNCED_SYSTEM_NO_VOTE && all_vote_for(s, candidate)) {
        const multi_connection* const self = s->session != nullptr ? s->session->local : nullptr;
        const synced_system_member* const cm = record_of(s, connection_with_index(s, candidate));
        if ((self != nullptr && self->index == candidate) || (cm != nullptr && cm->agreed == candidate)) {
            agreed = candidate;
        }
    }
    if (local->agreed != agreed) {
        local->agreed = agreed;
        changed = true;
    }
    if (s->leader == nullptr && agreed != SYNCED_SYSTEM_NO_VOTE) {
        multi_connection* const leader = connection_with_index(s, agreed);
        if (leader != nullptr) {
            s->leader = leader;
            s->leader_record = record_of(s, leader);
            out->elected = true;
        }
    }
    multi_packet p;
    if (changed && send && synced_system_begin(&p, s->id, KIND_VOTE)) {
        write_vote(&p, local);
        send_to_flagged(s, &p);
    }
}

void election_events(synced_system* s, const election_outcome& e)
{
    if (e.lost) {
        notify(s, SYNCED_EVENT_LEADER_LOST, nullptr);
    }
    if (e.elected) {
        notify(s, SYNCED_EVENT_LEADER_ELECTED, s->leader);
    }
}

void elect_and_tell(synced_system* s, bool send)
{
    election_outcome e;
    run_election(s, send, &e);
    election_events(s, e);
}

bool anyone_joined(const synced_system* s)
{
    for (multi_connection* c = multi_session_ring_next(s->session, nullptr); c != nullptr;
         c = multi_session_ring_next(s->session, c)) {
        const synced_system_member* const m = record_of(s, c);
        if (m != nullptr && m->joined != 0) {
            return true;
        }
    }
    return false;
}

void free_system(synced_system* s)
{
    list_remove(&g_synced_pool.active_list, s);
    s->active = false;
    s->session = nullptr;
    s->leader = nullptr;
    s->leader_record = nullptr;
    s->local_member = nullptr;
    for (synced_system_callback& slot : s->callbacks) {
        slot = synced_system_callback{};
    }
    list_push(&g_synced_pool.free_list, s);
}

void free_when_unjoined(synced_system* s)
{
    if (s->active && !anyone_joined(s)) {
        free_system(s);
    }
}

synced_system* set_up(uint8_t id, multi_session* session, bool election)
{
    synced_system* const s = g_synced_pool.free_list;
    if (s == nullptr) {
        return nullptr;
    }
    list_remove(&g_synced_pool.free_list, s);
    list_push(&g_synced_pool.active_list, s);
    s->active = true;
    s->id = id;
    s->election = election;
    s->session = session;
    for (uint32_t i = 0; i < s->member_count; ++i) {
        s->members[i] = synced_system_member{};
    }
    s->leader = nullptr;
    s->leader_record = nullptr;
    s->local_member = session != nullptr ? record_of(s, session->local) : nullptr;
    for (synced_system_callback& slot : s->callbacks) {
        slot = synced_system_callback{};
    }
    return s;
}

void join_local(synced_system* s)
{
    if (s->local_member == nullptr) {
        s->local_member = record_of(s, s->session->local);
    }
    synced_system_member* const local = s->local_member;
    if (local == nullptr) {
        return;
    }
    local->joined = 1;
    election_outcome e;
    if (s->election) {
        run_election(s, false, &e);
    }
    multi_packet p;
    if (synced_system_begin(&p, s->id, KIND_JOINED)) {
        const uint8_t election = s->election ? 1 : 0;
        bitstream_write_bits(&p.stream, &election, 1);
        if (s->election) {
            write_vote(&p, local);
        }
        send_to_flagged(s, &p);
    }
    notify(s, SYNCED_EVENT_JOINED, s->session->local);
    election_events(s, e);
}

template <class test>
bool all_connections(const synced_system* s, test&& t)
{
    if (s == nullptr || s->session == nullptr) {
        return false;
    }
    for (multi_connection* c = multi_session_ring_next(s->session, nullptr); c != nullptr;
         c = multi_session_ring_next(s->session, c)) {
        const synced_system_member* const m = record_of(s, c);
        if (m == nullptr || !t(*m)) {
            return false;
        }
    }
    return true;
}

template <class test>
bool any_connection(const synced_system* s, test&& t)
{
    return s != nullptr && s->session != nullptr &&
           !all_connections(s, [&](const synced_system_member& m) { return !t(m); });
}

void receive_state_list(multi_packet* packet, multi_connection* from)
{
    bitstream* const st = &packet->stream;
    // Entries run to a 255; a message that ends first ends the list.
    while (bitstream_remaining_bits(st) >= 8) {
        uint8_t id = SYNCED_SYSTEM_STATE_LIST_ID;
        bitstream_read_bytes(st, &id, 1);
        if (id == SYNCED_SYSTEM_STATE_LIST_ID) {
            return;
        }
        uint8_t election = 0;
        bitstream_read_bits(st, &election, 1);
        synced_system* s = synced_system_find_by_id(id);
        if (s == nullptr || s->session != from->session) {
            s = s == nullptr ? set_up(id, from->session, election != 0) : nullptr;
        }
        if (s == nullptr) {
            return;
        }
        synced_system_member* const m = record_of(s, from);
        if (m == nullptr) {
            return;
        }
        m->joined = 0;
        m->started = 0;
        uint8_t joined = 0;
        bitstream_read_bits(st, &joined, 1);
        if (joined != 0) {
            m->joined = 1;
            notify(s, SYNCED_EVENT_JOINED, from);
            uint8_t started = 0;
            bitstream_read_bits(st, &started, 1);
            if (started != 0) {
                m->started = 1;
                bitstream_read_bytes(st, &m->value, 1);
                notify(s, SYNCED_EVENT_STARTED, from);
            }
        }
        if (election != 0) {
            read_vote(packet, m);
            if (s->election) {
                elect_and_tell(s, true);
            }
        }
    }
}

}  // namespace

// ---- the pool ----

bool synced_system_pool_init(v_allocator* allocator, uint32_t system_count, uint32_t member_count)
{
    if (g_synced_pool.systems != nullptr) {
        return true;
    }
    if (allocator == nullptr || system_count == 0) {
        return false;
    }
    void* const systems = allocator->alloc(sizeof(synced_system) * system_count, alignof(synced_system));
    void* const records =
        member_count != 0 ? allocator->alloc(sizeof(synced_system_member) * system_count * member_count, 1) : nullptr;
    if (systems == nullptr || systems == ALLOCATOR_EMPTY_ALLOC || (member_count != 0 && records == nullptr)) {
        return false;
    }
    g_synced_pool = pool_state{};
    g_synced_pool.systems = static_cast<synced_system*>(systems);
    g_synced_pool.records = static_cast<synced_system_member*>(records);
    g_synced_pool.system_count = system_count;
    g_synced_pool.member_count = member_count;
    for (uint32_t i = system_count; i-- > 0;) {
        synced_system* const s = new (&g_synced_pool.systems[i]) synced_system();
        s->members = g_synced_pool.records != nullptr ? g_synced_pool.records + i * member_count : nullptr;
        s->member_count = member_count;
        list_push(&g_synced_pool.free_list, s);
    }
    return true;
}

void synced_system_pool_release()
{
    g_synced_pool = pool_state{};
}

bool synced_system_pool_ready()
{
    return g_synced_pool.systems != nullptr;
}

// ---- one system ----

uint8_t synced_system_id_of(const char* name)
{
    return static_cast<uint8_t>(checksum_str_value(name != nullptr ? name : "") & 0xFFu);
}

synced_system* synced_system_find_by_id(uint8_t id)
{
    for (synced_system* s = g_synced_pool.active_list; s != nullptr; s = s->next) {
        if (s->id == id) {
            return s;
        }
    }
    return nullptr;
}

synced_system* synced_system_find(const char* name)
{
    return synced_system_find_by_id(synced_system_id_of(name));
}

synced_system* synced_system_find_or_create_by_id(uint8_t id, multi_session* session, bool election)
{
    if (id == SYNCED_SYSTEM_STATE_LIST_ID || session == nullptr) {
        return nullptr;
    }
    synced_system* s = synced_system_find_by_id(id);
    if (s == nullptr) {
        s = set_up(id, session, election);
    }
    if (s == nullptr) {
        return nullptr;
    }
    join_local(s);
    return s;
}

synced_system* synced_system_find_or_create(const char* name, multi_session* session, bool election)
{
    return synced_system_find_or_create_by_id(synced_system_id_of(name), session, election);
}

bool synced_system_add_callback(synced_system* s, synced_system_fn function, void* argument, uint32_t mask)
{
    if (s == nullptr || function == nullptr) {
        return false;
    }
    for (synced_system_callback& slot : s->callbacks) {
        if (slot.function == nullptr) {
            slot = {function, mask, argument};
            return true;
        }
    }
    return false;
}

void synced_system_start(synced_system* s, int8_t value)
{
    synced_system_member* const local = s != nullptr ? s->local_member : nullptr;
    if (local == nullptr || local->joined == 0 || local->started != 0 || value == SYNCED_SYSTEM_NO_VALUE) {
        return;
    }
    local->started = 1;
    local->value = value;
    election_outcome e;
    if (s->election) {
        run_election(s, false, &e);
    }
    multi_packet p;
    if (synced_system_begin(&p, s->id, KIND_STARTED)) {
        bitstream_write_bytes(&p.stream, &value, 1);
        if (s->election) {
            write_vote(&p, local);
        }
        send_to_flagged(s, &p);
    }
    notify(s, SYNCED_EVENT_STARTED, s->session->local);
    election_events(s, e);
}

void synced_system_set_state(synced_system* s, int8_t value)
{
    synced_system_member* const local = s != nullptr ? s->local_member : nullptr;
    if (local == nullptr || local->started == 0 || value == SYNCED_SYSTEM_NO_VALUE) {
        return;
    }
    local->value = value;
    multi_packet p;
    if (synced_system_begin(&p, s->id, KIND_VALUE)) {
        bitstream_write_bytes(&p.stream, &value, 1);
        send_to_flagged(s, &p);
    }
    notify(s, SYNCED_EVENT_VALUE, s->session->local);
}

void synced_system_reset(synced_system* s)
{
    if (s == nullptr || !s->active) {
        return;
    }
    synced_system_member* const local = s->local_member;
    if (local != nullptr && local->joined != 0) {
        const bool was_started = local->started != 0;
        local->started = 0;
        election_outcome e;
        if (s->election) {
            run_election(s, false, &e);
        }
        multi_packet p;
        if (synced_system_begin(&p, s->id, KIND_LEFT)) {
            if (s->election) {
                write_vote(&p, local);
            }
            send_to_flagged(s, &p);
        }
        election_events(s, e);
        if (was_started) {
            notify(s, SYNCED_EVENT_STOPPED, s->session->local);
        }
        local->joined = 0;
        notify(s, SYNCED_EVENT_LEFT, s->session->local);
    }
    for (synced_system_callback& slot : s->callbacks) {
        slot = synced_system_callback{};
    }
    free_when_unjoined(s);
}

// ---- queries ----

uint8_t synced_system_member_value(const synced_system* s, const multi_connection* c)
{
    const synced_system_member* const m = record_of(s, c);
    return m != nullptr && m->started != 0 ? static_cast<uint8_t>(m->value) : 255;
}

bool synced_system_member_started(const synced_system* s, const multi_connection* c)
{
    const synced_system_member* const m = record_of(s, c);
    return m != nullptr && m->started != 0;
}

bool synced_system_member_joined(const synced_system* s, const multi_connection* c)
{
    const synced_system_member* const m = record_of(s, c);
    return m != nullptr && m->joined != 0;
}

bool synced_system_all_at_least(const synced_system* s, int8_t value)
{
    return all_connections(s, [&](const synced_system_member& m) { return m.started != 0 && m.value >= value; });
}

bool synced_system_all_equal(const synced_system* s, int8_t value)
{
    return all_connections(s, [&](const synced_system_member& m) { return m.started != 0 && m.value == value; });
}

bool synced_system_all_below(const synced_system* s, int8_t value)
{
    return all_connections(s, [&](const synced_system_member& m) { return m.started != 0 && m.value < value; });
}

bool synced_system_all_started(const synced_system* s)
{
    return all_connections(s, [](const synced_system_member& m) { return m.started != 0; });
}

bool synced_system_all_joined(const synced_system* s)
{
    return all_connections(s, [](const synced_system_member& m) { return m.joined != 0; });
}

bool synced_system_any_joined(const synced_system* s)
{
    return any_connection(s, [](const synced_system_member& m) { return m.joined != 0; });
}

bool synced_system_any_member_equal(const synced_system* s, int8_t value)
{
    return any_connection(s, [&](const synced_system_member& m) { return m.started != 0 && m.value == value; });
}

bool synced_system_any_member_below(const synced_system* s, int8_t value)
{
    return any_connection(s, [&](const synced_system_member& m) { return m.started != 0 && m.value < value; });
}

void synced_system_notify_each(synced_system* s, uint32_t event, synced_system_predicate predicate, void* argument)
{
    if (s == nullptr || s->session == nullptr) {
        return;
    }
    for (multi_connection* c = multi_session_ring_next(s->session, nullptr); c != nullptr;
         c = multi_session_ring_next(s->session, c)) {
        if (predicate == nullptr || predicate(s, c, argument)) {
            notify(s, event, c);
        }
    }
}

// ---- membership ----

void synced_system_send_state_list(multi_connection* connection, multi_session* session)
{
    if (session == nullptr) {
        return;
    }
    multi_packet p;
    if (!synced_system_begin(&p, SYNCED_SYSTEM_STATE_LIST_ID, KIND_STATE_LIST)) {
        return;
    }
    for (synced_system* s = g_synced_pool.active_list; s != nullptr; s = s->next) {
        if (s->session != session) {
            continue;
        }
        const synced_system_member none;
        const synced_system_member& m = s->local_member != nullptr ? *s->local_member : none;
        const uint8_t election = s->election ? 1 : 0;
        const uint8_t joined = m.joined != 0 ? 1 : 0;
        const uint8_t started = m.started != 0 ? 1 : 0;
        bitstream_write_bytes(&p.stream, &s->id, 1);
        bitstream_write_bits(&p.stream, &election, 1);
        bitstream_write_bits(&p.stream, &joined, 1);
        if (joined != 0) {
            bitstream_write_bits(&p.stream, &started, 1);
            if (started != 0) {
                bitstream_write_bytes(&p.stream, &m.value, 1);
            }
        }
        if (election != 0) {
            write_vote(&p, &m);
        }
    }
    const uint8_t end = SYNCED_SYSTEM_STATE_LIST_ID;
    bitstream_write_bytes(&p.stream, &end, 1);
    if (connection != nullptr) {
        multi_packet_send(&p, connection);
        connection->synced_state = 1;
        return;
    }
    for (multi_connection* c = multi_session_ring_next(session, nullptr); c != nullptr;
         c = multi_session_ring_next(session, c)) {
        if (c->local == 0 && c->synced_state == 0) {
            multi_packet_send(&p, c);
            c->synced_state = 1;
        }
    }
}

void synced_system_member_added(multi_connection* c)
{
    if (c == nullptr || c->local != 0 || c->session == nullptr) {
        return;
    }
    multi_session* const session = c->session;
    for (synced_system* s = g_synced_pool.active_list; s != nullptr; s = s->next) {
        if (synced_system_member* const m = record_of(s, c)) {
            *m = synced_system_member{};
        }
    }
    // A machine whose own member has no index yet is still joining.
    const multi_connection* const self = session->local;
    const bool joining = self == nullptr || self->index == MULTI_NO_INDEX;
    if (joining) {
        for (synced_system* s = g_synced_pool.active_list; s != nullptr; s = s->next) {
            multi_packet p;
            if (s->session != session || s->local_member == nullptr || s->local_member->joined == 0 ||
                !synced_system_begin(&p, s->id, KIND_JOINED)) {
                continue;
            }
            const uint8_t election = s->election ? 1 : 0;
            bitstream_write_bits(&p.stream, &election, 1);
            if (s->election) {
                write_vote(&p, nullptr);
            }
            multi_packet_send(&p, c);
        }
    } else if (!multi_connection_is_host(self)) {
        synced_system_send_state_list(c, session);
    }
}

void synced_system_member_removed(multi_connection* c)
{
    if (c == nullptr || c->local != 0) {
        return;
    }
    // A leaving connection no longer counts in elections.
    c->member = 0;
    synced_system* next = nullptr;
    for (synced_system* s = g_synced_pool.active_list; s != nullptr; s = next) {
        next = s->next;
        synced_system_member* const m = record_of(s, c);
        if (m == nullptr || s->session != c->session) {
            continue;
        }
        if (m->started != 0) {
            m->started = 0;
            if (s->election) {
                elect_and_tell(s, true);
            }
            notify(s, SYNCED_EVENT_STOPPED, c);
        }
        if (m->joined != 0) {
            m->joined = 0;
            notify(s, SYNCED_EVENT_LEFT, c);
        }
        free_when_unjoined(s);
    }
}

// ---- receiving ----

void synced_system_handle_message(multi_packet* packet, multi_sender* sender)
{
    multi_connection* const from = sender != nullptr ? sender->connection : nullptr;
    if (from == nullptr || from->session == nullptr || !synced_system_pool_ready()) {
        return;
    }
    bitstream* const st = &packet->stream;
    if (bitstream_remaining_bits(st) < 16) {
        return;
    }
    uint8_t id = 0;
    bitstream_read_bytes(st, &id, 1);
    const int32_t kind = bitstream_read_bits_ones_extended(st, 8);
    if (kind < 0 || kind > 7) {
        return;
    }
    if (id == SYNCED_SYSTEM_STATE_LIST_ID) {
        if (kind == KIND_STATE_LIST) {
            receive_state_list(packet, from);
        }
        return;
    }
    synced_system* s = synced_system_find_by_id(id);
    if (s != nullptr && s->session != from->session) {
        return;  // a system of another session is not the sender's to change
    }
    uint8_t election = 0;
    if (kind == KIND_JOINED) {
        bitstream_read_bits(st, &election, 1);
        if (s == nullptr) {
            s = set_up(id, from->session, election != 0);
        }
    }
    synced_system_member* const m = record_of(s, from);
    if (s == nullptr || m == nullptr) {
        return;
    }
    switch (kind) {
        case KIND_JOINED:
            if (m->joined == 0) {
                m->joined = 1;
                notify(s, SYNCED_EVENT_JOINED, from);
            }
            if (s->election) {
                read_vote(packet, m);
                elect_and_tell(s, true);
            }
            break;
        case KIND_LEFT:
            if (m->joined != 0) {
                const bool was_started = m->started != 0;
                m->joined = 0;
                m->started = 0;
                if (s->election) {
                    read_vote(packet, m);
                    elect_and_tell(s, true);
                }
                if (was_started) {
                    notify(s, SYNCED_EVENT_STOPPED, from);
                }
                notify(s, SYNCED_EVENT_LEFT, from);
                free_when_unjoined(s);
            }
            break;
        case KIND_STARTED:
            if (m->started == 0) {
                m->started = 1;
                bitstream_read_bytes(st, &m->value, 1);
                notify(s, SYNCED_EVENT_STARTED, from);
                if (s->election) {
                    read_vote(packet, m);
                    elect_and_tell(s, true);
                }
            }
            break;
        case KIND_VALUE:
            bitstream_read_bytes(st, &m->value, 1);
            notify(s, SYNCED_EVENT_VALUE, from);
            break;
        case KIND_VOTE:
            if (s->election) {
                read_vote(packet, m);
                elect_and_tell(s, true);
            }
            break;
        default:
            break;
    }
}
