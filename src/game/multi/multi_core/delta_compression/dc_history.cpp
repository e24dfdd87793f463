#include "game/multi/multi_core/delta_compression/dc_history.h"

#include <cstring>

#include "game/multi/multi_core/delta_compression/dc_baseline.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/delta_compression/dc_registration.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/multi/multi_game/machinima.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/memory/page_mempool.h"

namespace {

page_mempool g_pool;
void* g_block = nullptr;
uint32_t g_delay = DC_INTERPOLATION_DELAY_MS;
uint32_t g_delay_target = DC_INTERPOLATION_DELAY_MS;

constexpr uint64_t RECORD_BYTES = (sizeof(dc_baseline) + 15) & ~uint64_t{15};

// Signed 32-bit difference a - b of two session times.
int32_t time_diff(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b);
}

uint8_t controller_of(const dc_object_state* state)
{
    return state->entry != nullptr ? state->entry->controller_index : DC_CONTROLLER_NONE;
}

bool is_local_state(const dc_object_state* state)
{
    const multi_connection* const local = multi_get_local_connection();
    return local != nullptr && state->connection == local;
}

// The ring walk: the baseline after `b`, null past the oldest.
dc_baseline* after(const dc_object_state* state, const dc_baseline* b)
{
    return b->next != state->history ? b->next : nullptr;
}

void unlink(dc_object_state* state, dc_baseline* b)
{
    if (b->next == b) {
        state->history = nullptr;
    } else {
        b->previous->next = b->next;
        b->next->previous = b->previous;
        if (state->history == b) {
            state->history = b->next;
        }
    }
    b->next = nullptr;
    b->previous = nullptr;
    --state->baseline_count;
}

// Frees `from` and every older baseline except the acknowledged one.
uint32_t free_from(dc_object_state* state, dc_baseline* from)
{
    uint32_t freed = 0;
    for (dc_baseline* b = from; b != nullptr;) {
        dc_baseline* const next = after(state, b);
        if (b->id != state->ack_id || b->id == DC_BASELINE_ID_NONE) {
            unlink(state, b);
            dc_baseline_free(b);
            ++freed;
        }
        b = next;
    }
    return freed;
}

}  // namespace

bool dc_baseline_pool_init(v_allocator* source)
{
    if (g_block == nullptr) {
        g_block = source != nullptr ? source->alloc(DC_BASELINE_POOL_BYTES, 16) : nullptr;
        if (g_block == nullptr) {
            return false;
        }
    }
    page_mempool_init(&g_pool, g_block, DC_BASELINE_POOL_BYTES, 16, "dc_states", 16, 0);
    return g_pool.is_ready();
}

void dc_baseline_pool_release(v_allocator* source)
{
    if (g_block == nullptr) {
        return;
    }
    g_pool.release_all();
    if (source != nullptr && source->supports_free() && !source->is_stack_pool()) {
        source->free(g_block);
    }
    g_block = nullptr;
}

uint64_t dc_baseline_pool_used_bytes()
{
    return g_block != nullptr ? g_pool.used_bytes() : 0;
}

dc_baseline* dc_baseline_alloc(dc_type_registration* reg, const dc_master_object* entry)
{
    if (g_block == nullptr || reg == nullptr) {
        return nullptr;
    }
    const uint32_t size = reg->get_state_size(entry);
    // A full pool makes room by pruning: this type first, then every type,
    // then everything older than 500 ms whether still needed or not.
    void* block = g_pool.alloc(RECORD_BYTES + size, 16);
    if (block == nullptr && dc_prune_type(reg->type_id, false) != 0) {
        block = g_pool.alloc(RECORD_BYTES + size, 16);
    }
    if (block == nullptr && dc_prune_all(false) != 0) {
        block = g_pool.alloc(RECORD_BYTES + size, 16);
    }
    if (block == nullptr && dc_prune_all(true) != 0) {
        block = g_pool.alloc(RECORD_BYTES + size, 16);
    }
    if (block == nullptr) {
        return nullptr;
    }
    auto* const b = static_cast<dc_baseline*>(block);
    dc_baseline_init(b, static_cast<uint8_t*>(block) + RECORD_BYTES, size);
    return b;
}

void dc_baseline_free(dc_baseline* baseline)
{
    if (baseline != nullptr && g_block != nullptr) {
        g_pool.free(baseline);
    }
}

void dc_history_insert(dc_object_state* state, dc_baseline* baseline)
{
    ++state->baseline_count;
    dc_baseline* const head = state->history;
    if (head == nullptr) {
        baseline->next = baseline;
        baseline->previous = baseline;
        state->history = baseline;
        return;
    }
    // Before the first baseline that is not later than this one.
    dc_baseline* at = head;
    while (at != nullptr && time_diff(at->time, baseline->time) > 0) {
        at = after(state, at);
    }
    dc_baseline* const before = at != nullptr ? at : head;  // none: append at the tail, before the head
    baseline->next = before;
    baseline->previous = before->previous;
    before->previous->next = baseline;
    before->previous = baseline;
    if (at == head) {
        state->history = baseline;
    }
}

dc_baseline* dc_history_find(const dc_object_state* state, uint8_t id, uint8_t producer)
{
    if (id == DC_BASELINE_ID_NONE) {
        return nullptr;
    }
    for (dc_baseline* b = state->history; b != nullptr; b = after(state, b)) {
        if (b->id == id && b->producer == producer) {
            return b;
        }
    }
    return nullptr;
}

dc_baseline* dc_history_acknowledged(const dc_object_state* state)
{
    return dc_history_find(state, state->ack_id, controller_of(state));
}

void dc_history_around(const dc_object_state* state, uint32_t time, dc_baseline** older, dc_baseline** newer)
{
    *older = nullptr;
    *newer = nullptr;
    const uint8_t controller = controller_of(state);
    for (dc_baseline* b = state->history; b != nullptr; b = after(state, b)) {
        if (b->producer != controller) {
            continue;
        }
        if (time_diff(b->time, time) > 0) {
            *newer = b;
        } else {
            *older = b;
            return;
        }
    }
}

int32_t dc_history_copy_latest(const dc_object_state* state, uint8_t* out)
{
    const uint8_t controller = controller_of(state);
    const bool playing = machinima_playback_active();
    const uint32_t shown = multi_get_session_time() - g_delay;
    for (dc_baseline* b = state->history; b != nullptr; b = after(state, b)) {
        if (b->producer != controller || (playing && time_diff(b->time, shown) >= 0)) {
            continue;
        }
        std::memcpy(out, b->data, b->size);
        return b->valid_mask;
    }
    return 0;
}

void dc_history_clear(dc_object_state* state)
{
    while (state->history != nullptr) {
        dc_baseline* const b = state->history;
        unlink(state, b);
        dc_baseline_free(b);
    }
    state->ack_id = DC_BASELINE_ID_NONE;
    state->ack_time = 0;
}

namespace {

// Frees the baselines whose producer is (or, with `keep`, is not) the index.
void drop_producers(dc_object_state* state, uint8_t producer, bool keep)
{
    for (dc_baseline* b = state->history; b != nullptr;) {
        dc_baseline* const next = after(state, b);
        if ((b->producer == producer) != keep) {
            if (b->id == state->ack_id && b->id != DC_BASELINE_ID_NONE) {
                state->ack_id = DC_BASELINE_ID_NONE;
                state->ack_time = 0;
            }
            unlink(state, b);
            dc_baseline_free(b);
        }
        b = next;
    }
}

}  // namespace

void dc_history_drop_producer(dc_object_state* state, uint8_t producer)
{
    drop_producers(state, producer, false);
}

void dc_history_keep_producer(dc_object_state* state, uint8_t producer)
{
    drop_producers(state, producer, true);
}

uint32_t dc_history_prune(dc_object_state* state, uint32_t now, bool forced)
{
    dc_baseline* start = nullptr;
    if (forced) {
        for (dc_baseline* b = state->history; b != nullptr; b = after(state, b)) {
            const int32_t age = time_diff(now, b->time);
            if (age > static_cast<int32_t>(DC_FORCED_PRUNE_AGE_MS)) {
                start = b;
                break;
            }
        }
    } else if (is_local_state(state)) {
        const uint8_t controller = controller_of(state);
        const uint32_t delay = g_delay > g_delay_target ? g_delay : g_delay_target;
        dc_baseline* shown = nullptr;
        for (dc_baseline* b = state->history; b != nullptr; b = after(state, b)) {
            if (b->producer == controller && time_diff(now - delay, b->time) >= 0) {
                shown = b;
                break;
            }
        }
        if (shown == nullptr) {
            return 0;
        }
        if (machinima_playback_active()) {
            start = after(state, shown);
        } else if (shown->base_id == DC_BASELINE_ID_NONE) {
            start = shown;
            while (start != nullptr && start->id == DC_BASELINE_ID_NONE) {
                start = after(state, start);
            }
        } else {
            dc_baseline* base = shown;
            while (base != nullptr && base->id != shown->base_id) {
                base = after(state, base);
            }
            if (base == nullptr) {
                return 0;
            }
            start = after(state, base);
        }
    } else {
        dc_baseline* acknowledged = nullptr;
        if (state->ack_id != DC_BASELINE_ID_NONE) {
            for (dc_baseline* b = state->history; b != nullptr; b = after(state, b)) {
                if (b->id == state->ack_id) {
                    acknowledged = b;
                    break;
                }
            }
        }
        start = acknowledged != nullptr ? after(state, acknowledged) : nullptr;
    }
    return start != nullptr ? free_from(state, start) : 0;
}

uint32_t dc_entry_prune(dc_master_object* entry, bool forced)
{
    if (entry == nullptr || synced_system_find_by_id(DC_REPLICATION_SYSTEM_ID) == nullptr) {
        return 0;
    }
    const uint32_t now = multi_get_session_time();
    uint32_t freed = 0;
    dc_object_state* const first = entry->states;
    for (dc_object_state* s = first; s != nullptr; s = s->entry_next != first ? s->entry_next : nullptr) {
        freed += dc_history_prune(s, now, forced);
    }
    return freed;
}

namespace {

// Prunes every entry of the type (all types for DC_TYPE_COUNT).
uint32_t prune_entries(uint32_t type_id, bool forced)
{
    uint32_t freed = 0;
    for (dc_master_object* e = dc_first_entry(); e != nullptr; e = dc_next_entry(e)) {
        if (type_id == DC_TYPE_COUNT || e->type_id == type_id) {
            freed += dc_entry_prune(e, forced);
        }
    }
    return freed;
}

}  // namespace

uint32_t dc_prune_type(uint8_t type_id, bool forced)
{
    return prune_entries(type_id, forced);
}

uint32_t dc_prune_all(bool forced)
{
    return prune_entries(DC_TYPE_COUNT, forced);
}

bool dc_history_state_at_time(dc_type_registration* reg, uint8_t* buffer, dc_object_state* state, uint32_t time)
{
    dc_baseline* older = nullptr;
    dc_baseline* newer = nullptr;
    dc_history_around(state, time, &older, &newer);
    if (older == nullptr && newer == nullptr) {
        return false;
    }
    if (older == nullptr) {
        std::memcpy(buffer, newer->data, newer->size);
        dc_complete_state(reg, buffer, static_cast<uint32_t>(newer->valid_mask), state);
        return false;
    }
    const uint32_t older_mask = static_cast<uint32_t>(older->valid_mask);
    if (newer == nullptr) {
        std::memcpy(buffer, older->data, older->size);
        const float seconds = static_cast<float>(time - older->time) / 1000.0f;
        reg->extrapolate(buffer, older_mask & reg->interpolated_mask, older->data, seconds);
        dc_complete_state(reg, buffer, older_mask, state);
        return true;
    }
    const uint32_t newer_mask = static_cast<uint32_t>(newer->valid_mask);
    const uint32_t only_one = older_mask ^ newer_mask;
    dc_copy_blocks(reg, buffer, older->data, only_one & older_mask);
    dc_copy_blocks(reg, buffer, newer->data, only_one & newer_mask);
    const uint32_t both = (older_mask | newer_mask) & ~only_one;
    dc_copy_blocks(reg, buffer, newer->data, both & ~reg->interpolated_mask);
    const float fraction = static_cast<float>(time - older->time) / static_cast<float>(newer->time - older->time);
    reg->interpolate(buffer, both & reg->interpolated_mask, older->data, newer->data, fraction);
    dc_complete_state(reg, buffer, older_mask | newer_mask, state);
    return true;
}

void dc_apply_pass()
{
    multi_connection* const local = multi_get_local_connection();
    if (local == nullptr || !dc_replication_running() || dc_replication_suspended()) {
        return;
    }
    dc_interpolation_delay_step();
    const uint32_t t = multi_get_session_time() - g_delay;
    const bool playback = machinima_playback_active();
    dc_object_state* const first = local->object_states;
    for (dc_object_state* s = first; s != nullptr;) {
        // apply_state may release the entry: step on first.
        dc_object_state* const next = s->connection_next != first ? s->connection_next : nullptr;
        dc_master_object* const entry = s->entry;
        const uint8_t controller = entry->controller_index;
        const bool remote =
            (s->presence_flags & 1u) != 0 && controller != DC_CONTROLLER_NONE && controller != local->index;
        dc_type_registration* const reg = dc_get_type(entry->type_id);
        if ((playback || remote) && reg != nullptr && !reg->no_state && entry->holds == 0) {
            dc_set_applying(entry->object_key);
            reg->apply_state(s, t);
            dc_set_applying(OBJECT_HANDLE_NONE);
        }
        s = next;
    }
}

uint32_t dc_interpolation_delay()
{
    return g_delay;
}

void dc_interpolation_delay_set_target(uint32_t target_ms)
{
    g_delay_target = target_ms;
}

void dc_interpolation_delay_step()
{
    if (g_delay < g_delay_target) {
        ++g_delay;
    } else if (g_delay > g_delay_target) {
        --g_delay;
    }
}
