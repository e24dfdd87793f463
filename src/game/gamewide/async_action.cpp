#include "game/gamewide/async_action.h"

#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_game/multi_game_packets.h"
#include "game/objects/object_handle.h"
#include "lib/jolib/util/containers/intrusive_ring.h"

namespace {

constexpr uint8_t FLAG_DONE = 0x01;

struct async_action {
    async_action* next;
    async_action* prev;
    uint8_t flags;
    int32_t kind;
    uint16_t id;
    object_handle object;
    async_action_callback callback;
};

using action_ring = intrusive_ring<async_action, &async_action::next, &async_action::prev>;

async_action g_records[ASYNC_ACTION_RECORDS];
async_action* g_free = nullptr;
async_action* g_active = nullptr;
uint16_t g_counter = 0;
uint32_t g_active_count = 0;
bool g_ready = false;

void ensure_ready()
{
    if (!g_ready) {
        async_action_reset();
    }
}

void release(async_action* record)
{
    action_ring::unlink(g_active, record);
    record->callback = nullptr;
    record->object = OBJECT_HANDLE_NONE;
    action_ring::append(g_free, record);
    --g_active_count;
}

// Walks the active ring; `fn` returns true to stop. Safe against `fn`
// freeing the record it is given.
template <class Fn>
void for_each_active(Fn fn)
{
    async_action* record = g_active;
    for (uint32_t left = g_active_count; left > 0 && record != nullptr; --left) {
        async_action* const following = record->next;
        if (fn(record)) {
            return;
        }
        record = following;
    }
}

async_action* find_id(uint16_t id)
{
    async_action* found = nullptr;
    for_each_active([&](async_action* record) {
        if (record->id == id) {
            found = record;
        }
        return found != nullptr;
    });
    return found;
}

async_action* find_kind(object_handle object, int32_t kind)
{
    async_action* found = nullptr;
    for_each_active([&](async_action* record) {
        if (record->object == object && record->kind == kind) {
            found = record;
        }
        return found != nullptr;
    });
    return found;
}

bool is_local(uint16_t id)
{
    return (id >> ASYNC_ACTION_MACHINE_SHIFT) == multi_get_local_connection_index();
}

int32_t collect(async_action* record)
{
    if ((record->flags & FLAG_DONE) == 0) {
        return ASYNC_ACTION_RUNNING;
    }
    release(record);
    return ASYNC_ACTION_DONE;
}

void mark_done(async_action* record, ebn_object* object)
{
    if ((record->flags & FLAG_DONE) != 0) {
        return;
    }
    record->flags |= FLAG_DONE;
    if (record->callback != nullptr) {
        record->callback(object);
    }
}

// To the machine whose index is in the id's top four bits; nothing when the
// session has no such member.
void send_request(int8_t sub_kind, uint16_t id, ebn_object* object)
{
    multi_session* const session = multi_session_get_current();
    if (session == nullptr) {
        return;
    }
    multi_connection* const owner = multi_session_find_member(session, id >> ASYNC_ACTION_MACHINE_SHIFT);
    if (owner == nullptr || owner == session->local) {
        return;
    }
    multi_packet packet;
    if (!multi_packet_begin(&packet, MULTI_GAME_TYPE_ACTN_REQS)) {
        return;
    }
    bitstream_write_bits(&packet.stream, &sub_kind, 8);
    bitstream_write_bytes(&packet.stream, &id, 2);
    if (sub_kind == ACTN_REQS_FINISH) {
        multi_write_handle(&packet, object != nullptr ? object->handle : OBJECT_HANDLE_NONE);
    }
    multi_packet_send(&packet, owner);
}

}  // namespace

void async_action_reset()
{
    g_free = nullptr;
    g_active = nullptr;
    for (async_action& record : g_records) {
        record = async_action{};
        action_ring::append(g_free, &record);
    }
    g_counter = 0;
    g_active_count = 0;
    g_ready = true;
}

uint16_t async_action_begin(ebn_object* object, int32_t kind, async_action_callback callback)
{
    ensure_ready();
    if (object == nullptr) {
        return 0;
    }
    for_each_active([&](async_action* record) {
        if (record->object == object->handle && record->kind == kind) {
            release(record);
        }
        return false;
    });
    g_counter = g_counter >= ASYNC_ACTION_COUNTER_MAX ? 1 : static_cast<uint16_t>(g_counter + 1);
    if ((object->flags & OBJECT_FLAG_PENDING) != 0 || object->type_id == OBJECT_TYPE_NONE) {
        return 0;
    }
    // Four bits hold the machine: a larger index would spill into the
    // counter and name another machine's actions.
    const uint8_t machine = multi_get_local_connection_index();
    if (machine > ASYNC_ACTION_MACHINE_MAX || g_free == nullptr) {
        return 0;
    }
    async_action* const record = g_free;
    action_ring::unlink(g_free, record);
    action_ring::append(g_active, record);
    ++g_active_count;
    record->flags = 0;
    record->kind = kind;
    record->object = object->handle;
    record->callback = callback;
    record->id = static_cast<uint16_t>(g_counter + (machine << ASYNC_ACTION_MACHINE_SHIFT));
    return record->id;
}

int32_t async_action_get_state(const ebn_object* object, int32_t kind)
{
    ensure_ready();
    if (object == nullptr) {
        return ASYNC_ACTION_NOT_TRACKED;
    }
    async_action* const record = find_kind(object->handle, kind);
    return record != nullptr ? collect(record) : ASYNC_ACTION_NOT_TRACKED;
}

int32_t async_action_get_state_by_id(const ebn_object* object, uint16_t id)
{
    ensure_ready();
    if (object == nullptr || id == 0) {
        return ASYNC_ACTION_NOT_TRACKED;
    }
    async_action* const record = find_id(id);
    if (record == nullptr || record->object != object->handle) {
        return ASYNC_ACTION_NOT_TRACKED;
    }
    return collect(record);
}

void async_action_finish(uint16_t id, ebn_object* object)
{
    ensure_ready();
    if (id == 0) {
        return;
    }
    if (!is_local(id)) {
        send_request(ACTN_REQS_FINISH, id, object);
        return;
    }
    if (async_action* const record = find_id(id)) {
        mark_done(record, object);
    }
}

void async_action_complete(uint16_t id)
{
    ensure_ready();
    if (id == 0) {
        return;
    }
    if (!is_local(id)) {
        send_request(ACTN_REQS_REMOVE, id, nullptr);
        return;
    }
    if (async_action* const record = find_id(id)) {
        release(record);
    }
}

void async_action_cancel(const ebn_object* object, int32_t kind)
{
    ensure_ready();
    if (object == nullptr) {
        return;
    }
    if (async_action* const record = find_kind(object->handle, kind)) {
        release(record);
    }
}

void async_action_prune()
{
    ensure_ready();
    for_each_active([](async_action* record) {
        // Resolving under the typed rule drops what is gone, being
        // destroyed, pending, untyped or not physical in one test.
        if (object_from_handle(record->object, OBJECT_TYPE_PHYSICAL_OBJECT) == nullptr) {
            release(record);
        }
        return false;
    });
}

uint32_t async_action_active_count()
{
    return g_active_count;
}

void receive_actn_reqs(multi_packet* packet, multi_sender*)
{
    ensure_ready();
    // Sub-kind and id; a finish also carries the object's net id.
    constexpr uint32_t HEADER_BITS = 8 + 16;
    constexpr uint32_t NET_ID_BITS = 16;
    int8_t sub_kind = 0;
    uint16_t id = 0;
    if (bitstream_remaining_bits(&packet->stream) < HEADER_BITS) {
        return;
    }
    bitstream_read_bits(&packet->stream, &sub_kind, 8);
    bitstream_read_bytes(&packet->stream, &id, 2);
    if (id == 0 || !is_local(id) ||
        (sub_kind == ACTN_REQS_FINISH && bitstream_remaining_bits(&packet->stream) < NET_ID_BITS)) {
        return;
    }
    async_action* const record = find_id(id);
    if (record == nullptr) {
        return;
    }
    if (sub_kind == ACTN_REQS_FINISH) {
        const object_handle handle = multi_read_object(packet, nullptr);
        mark_done(record, object_from_handle(handle, OBJECT_TYPE_ANY));
    } else if (sub_kind == ACTN_REQS_REMOVE) {
        release(record);
    }
}
