#include "tkonline/telemetry/spawn_slots.h"

#include <cstring>

#include "lib/jolib/util/memory/mempool.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint8_t kFlagSuspended = 1;
constexpr uint8_t kFlagDirty = 2;
constexpr uint8_t kFlagKept = 4;
constexpr uint8_t kFlagUpdating = 8;

struct slot_record {
    uint32_t request;
    const void* key;
    uint64_t value;
    uint32_t counter;
    float weight;
    uint32_t waiting;  // the request it is reserved for (state 3)
    uint32_t pool_index;
    uint32_t class_index;
    uint8_t state;
};

struct request_record {
    uint32_t slot;
    const void* key;
    uint32_t class_count;
    uint32_t reserved;
    uint32_t pool_index;
    int32_t* class_counts;
    uint8_t passed_over;
    bool active;
    int32_t levels[SPAWN_LEVEL_COUNT];
};

// Fixed capacity; entries hold element indices or kNone, so an element's
// index in the pool stays put while others come and go.
struct index_pool {
    uint32_t* entries = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;

    uint32_t insert(uint32_t element)
    {
        for (uint32_t i = 0; i < capacity; ++i) {
            if (entries[i] == kNone) {
                entries[i] = element;
                ++count;
                return i;
            }
        }
        return kNone;
    }
    void remove(uint32_t index)
    {
        if (index < capacity && entries[index] != kNone) {
            entries[index] = kNone;
            --count;
        }
    }
};

struct deferred_release {
    const void* key;
    uint32_t level;
    uint32_t class_index;
    bool clear;
};

struct arbiter {
    uint32_t slot_count = 0;
    uint32_t class_count = 0;
    uint32_t request_capacity = 0;
    slot_record* slots = nullptr;
    request_record* requests = nullptr;
    index_pool* request_pools = nullptr;
    index_pool* slot_pools = nullptr;
    int32_t* limits = nullptr;
    uint32_t* scratch_slots = nullptr;
    uint32_t* scratch_requests = nullptr;
    deferred_release deferred[SPAWN_DEFERRED_RELEASES] = {};
    uint32_t deferred_count = 0;
    uint32_t dropped_releases = 0;
    uint8_t flags = 0;
};

arbiter arbiters[SPAWN_ARBITER_COUNT];

uint32_t top_class(const arbiter& a, const request_record& r)
{
    for (uint32_t c = a.class_count; c-- > 0;) {
        if (r.class_counts[c] != 0) {
            return c;
        }
    }
    return 0;
}

uint32_t top_level(const request_record& r)
{
    for (uint32_t l = SPAWN_LEVEL_COUNT; l-- > 0;) {
        if (r.levels[l] != 0) {
            return l;
        }
    }
    return 0;
}

bool has_levels(const request_record& r)
{
    for (int32_t count : r.levels) {
        if (count != 0) {
            return true;
        }
    }
    return false;
}

// Best first: not passed over, higher top level, holding a slot, larger
// slot weight, larger slot counter; ties to the lower address.
bool request_better(const arbiter& a, uint32_t x, uint32_t y)
{
    const request_record& rx = a.requests[x];
    const request_record& ry = a.requests[y];
    if (rx.passed_over != ry.passed_over) {
        return rx.passed_over == 0;
    }
    if (top_level(rx) != top_level(ry)) {
        return top_level(rx) > top_level(ry);
    }
    const bool hx = rx.slot != kNone;
    const bool hy = ry.slot != kNone;
    if (hx != hy) {
        return hx;
    }
    if (hx) {
        const slot_record& sx = a.slots[rx.slot];
        const slot_record& sy = a.slots[ry.slot];
        if (sx.weight != sy.weight) {
            return sx.weight > sy.weight;
        }
        if (sx.counter != sy.counter) {
            return sx.counter > sy.counter;
        }
    }
    return x < y;
}

// Best first is the first to give up: lower top level of its request (none
// counts as 2), smaller weight, smaller counter; ties to the lower address.
bool slot_better(const arbiter& a, uint32_t x, uint32_t y)
{
    const slot_record& sx = a.slots[x];
    const slot_record& sy = a.slots[y];
    const uint32_t lx = sx.request == kNone ? 2 : top_level(a.requests[sx.request]);
    const uint32_t ly = sy.request == kNone ? 2 : top_level(a.requests[sy.request]);
    if (lx != ly) {
        return lx < ly;
    }
    if (sx.weight != sy.weight) {
        return sx.weight < sy.weight;
    }
    if (sx.counter != sy.counter) {
        return sx.counter < sy.counter;
    }
    return x < y;
}

// Takes the best element out of a pool by a linear scan; kNone when empty.
template <class Better>
uint32_t extract_best(const arbiter& a, index_pool& pool, Better better)
{
    uint32_t best_at = kNone;
    for (uint32_t i = 0; i < pool.capacity; ++i) {
        const uint32_t element = pool.entries[i];
        if (element != kNone && (best_at == kNone || better(a, element, pool.entries[best_at]))) {
            best_at = i;
        }
    }
    if (best_at == kNone) {
        return kNone;
    }
    const uint32_t element = pool.entries[best_at];
    pool.remove(best_at);
    return element;
}

void slot_to_pool(arbiter& a, uint32_t s, uint32_t class_index)
{
    slot_record& slot = a.slots[s];
    if (slot.pool_index != kNone) {
        a.slot_pools[slot.class_index].remove(slot.pool_index);
    }
    slot.class_index = class_index;
    slot.pool_index = a.slot_pools[class_index].insert(s);
}

void request_to_pool(arbiter& a, uint32_t r, uint32_t class_index)
{
    request_record& request = a.requests[r];
    if (request.pool_index != kNone) {
        a.request_pools[request.class_count].remove(request.pool_index);
    }
    // class_count holds the pool the request is in (its top class).
    request.class_count = class_index;
    request.pool_index = a.request_pools[class_index].insert(r);
}

void cancel_reservation(arbiter& a, uint32_t s)
{
    slot_record& slot = a.slots[s];
    if (slot.state != SPAWN_SLOT_RESERVED) {
        return;
    }
    if (slot.waiting != kNone) {
        a.requests[slot.waiting].reserved = kNone;
    }
    slot.waiting = kNone;
    slot.state = SPAWN_SLOT_FREE_TO_RESERVE;
}

void bind_request(arbiter& a, uint32_t r)
{
    request_record& request = a.requests[r];
    for (uint32_t s = 0; s < a.slot_count; ++s) {
        slot_record& slot = a.slots[s];
        if (slot.key != request.key || slot.state == SPAWN_SLOT_IDLE) {
            continue;
        }
        slot.request = r;
        request.slot = s;
        if (slot.state != SPAWN_SLOT_RESERVED) {
            slot.state = SPAWN_SLOT_BOUND;
        }
        const uint32_t wanted = top_class(a, request);
        if (slot.class_index != wanted) {
            a.flags |= kFlagDirty;
            slot_to_pool(a, s, wanted);
        }
        return;
    }
}

void unbind(arbiter& a, uint32_t s)
{
    slot_record& slot = a.slots[s];
    if (slot.request != kNone) {
        a.requests[slot.request].slot = kNone;
        slot.request = kNone;
        if (slot.state == SPAWN_SLOT_BOUND) {
            slot.state = SPAWN_SLOT_FREE_TO_RESERVE;
        }
    }
}

void reset(arbiter& a)
{
    a.flags &= static_cast<uint8_t>(~(kFlagDirty | kFlagKept | kFlagUpdating));
    for (uint32_t c = 0; c < a.class_count; ++c) {
        for (uint32_t i = 0; i < a.slot_count; ++i) {
            a.slot_pools[c].entries[i] = kNone;
        }
        for (uint32_t i = 0; i < a.request_capacity; ++i) {
            a.request_pools[c].entries[i] = kNone;
        }
        a.slot_pools[c].count = 0;
        a.request_pools[c].count = 0;
    }
    const int32_t old_limit = a.limits[0];
    for (uint32_t c = 0; c < a.class_count; ++c) {
        a.limits[c] = 0;
    }
    a.limits[0] = static_cast<int32_t>(a.slot_count);
    if (old_limit != a.limits[0]) {
        a.flags |= kFlagDirty;
    }
    for (uint32_t s = 0; s < a.slot_count; ++s) {
        a.slots[s] = slot_record{kNone, nullptr, 0, 0, 0.0f, kNone, kNone, 0, SPAWN_SLOT_IDLE};
        slot_to_pool(a, s, 0);
    }
    for (uint32_t r = 0; r < a.request_capacity; ++r) {
        int32_t* const counts = a.requests[r].class_counts;
        std::memset(counts, 0, sizeof(int32_t) * a.class_count);
        a.requests[r] = request_record{kNone, nullptr, 0, kNone, kNone, counts, 0, false, {}};
    }
    a.deferred_count = 0;
}

// Surplus over each limit goes to a spare list (those most ready to give
// up first); classes short of their limit take spare slots, whose requests
// lose them. What is left stays out of every pool until the next reset.
void rebalance(arbiter& a)
{
    uint32_t spare_count = 0;
    uint32_t* const spare = a.scratch_slots;
    uint32_t* const taken = a.scratch_requests;  // slot indices, sized for the slots too
    for (uint32_t c = 0; c < a.class_count; ++c) {
        uint32_t count = 0;
        for (uint32_t s; (s = extract_best(a, a.slot_pools[c], slot_better)) != kNone;) {
            a.slots[s].pool_index = kNone;
            taken[count++] = s;
        }
        const uint32_t limit = a.limits[c] > 0 ? static_cast<uint32_t>(a.limits[c]) : 0;
        const uint32_t surplus = count > limit ? count - limit : 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (i < surplus) {
                spare[spare_count++] = taken[i];
            } else {
                slot_to_pool(a, taken[i], c);
            }
        }
    }
    uint32_t next_spare = 0;
    for (uint32_t c = 0; c < a.class_count && next_spare < spare_count; ++c) {
        const uint32_t limit = a.limits[c] > 0 ? static_cast<uint32_t>(a.limits[c]) : 0;
        while (a.slot_pools[c].count < limit && next_spare < spare_count) {
            const uint32_t s = spare[next_spare++];
            if (a.slots[s].request != kNone) {
                a.requests[a.slots[s].request].passed_over = 1;
                unbind(a, s);
            }
            slot_to_pool(a, s, c);
        }
    }
}

void release_slot_from_old(arbiter& a, uint32_t s)
{
    cancel_reservation(a, s);
    unbind(a, s);
}

void assign_class(arbiter& a, uint32_t c)
{
    uint32_t* const slots = a.scratch_slots;
    uint32_t* const requests = a.scratch_requests;
    uint32_t slot_count = 0;
    uint32_t request_count = 0;
    for (uint32_t s; (s = extract_best(a, a.slot_pools[c], slot_better)) != kNone;) {
        a.slots[s].pool_index = kNone;
        slots[slot_count++] = s;
    }
    while (request_count < slot_count) {
        const uint32_t r = extract_best(a, a.request_pools[c], request_better);
        if (r == kNone) {
            break;
        }
        a.requests[r].pool_index = kNone;
        requests[request_count++] = r;
    }
    // Requests whose key a taken slot holds keep it.
    for (uint32_t i = 0; i < request_count; ++i) {
        request_record& request = a.requests[requests[i]];
        for (uint32_t j = 0; j < slot_count; ++j) {
            slot_record& slot = a.slots[slots[j]];
            if (slots[j] == kNone || slot.key != request.key) {
                continue;
            }
            if (top_level(request) > 4 && slot.waiting != kNone && slot.waiting != requests[i]) {
                cancel_reservation(a, slots[j]);
            }
            slot_to_pool(a, slots[j], c);
            slots[j] = kNone;
            requests[i] = kNone;
            break;
        }
    }
    // Requests whose key a slot of another class holds go back.
    for (uint32_t i = 0; i < request_count; ++i) {
        if (requests[i] == kNone) {
            continue;
        }
        request_record& request = a.requests[requests[i]];
        for (uint32_t s = 0; s < a.slot_count; ++s) {
            if (a.slots[s].key == request.key && a.slots[s].class_index != c && a.slots[s].state != SPAWN_SLOT_IDLE) {
                if (top_level(request) > 4) {
                    cancel_reservation(a, s);
                }
                request_to_pool(a, requests[i], c);
                requests[i] = kNone;
                break;
            }
        }
    }
    // The rest pair up in order.
    uint32_t j = 0;
    for (uint32_t i = 0; i < request_count; ++i) {
        const uint32_t r = requests[i];
        if (r == kNone) {
            continue;
        }
        while (j < slot_count && slots[j] == kNone) {
            ++j;
        }
        if (j == slot_count) {
            break;
        }
        const uint32_t s = slots[j++];
        request_record& request = a.requests[r];
        slot_record& slot = a.slots[s];
        if (top_level(request) > 4 || slot.counter == 0) {
            release_slot_from_old(a, s);
            if (request.reserved != kNone && request.reserved != s) {
                cancel_reservation(a, request.reserved);
            }
            request.reserved = kNone;
            slot.request = r;
            slot.key = request.key;
            slot.counter = 0;
            slot.weight = 0.0f;
            slot.value = 0;
            slot.state = SPAWN_SLOT_BOUND;
            request.slot = s;
        } else if (slot.waiting == kNone && request.reserved == kNone) {
            slot.state = SPAWN_SLOT_RESERVED;
            slot.waiting = r;
            request.reserved = s;
        }
    }
    for (uint32_t i = 0; i < slot_count; ++i) {
        if (slots[i] != kNone) {
            slot_to_pool(a, slots[i], c);
        }
    }
    for (uint32_t i = 0; i < request_count; ++i) {
        if (requests[i] != kNone) {
            request_to_pool(a, requests[i], c);
        }
    }
}

uint32_t find_request(const arbiter& a, const void* key)
{
    for (uint32_t r = 0; r < a.request_capacity; ++r) {
        if (a.requests[r].active && a.requests[r].key == key) {
            return r;
        }
    }
    return kNone;
}

void release(arbiter& a, const void* key, uint32_t level, uint32_t class_index, bool clear)
{
    if (a.flags & kFlagUpdating) {
        if (a.deferred_count == SPAWN_DEFERRED_RELEASES) {
            ++a.dropped_releases;  // the store is full: dropped, not overflowed
            return;
        }
        a.deferred[a.deferred_count++] = deferred_release{key, level, class_index, clear};
        return;
    }
    const uint32_t r = find_request(a, key);
    if (r == kNone) {
        return;
    }
    request_record& request = a.requests[r];
    if (clear) {
        std::memset(request.levels, 0, sizeof request.levels);
        std::memset(request.class_counts, 0, sizeof(int32_t) * a.class_count);
    } else {
        if (level < SPAWN_LEVEL_COUNT && request.levels[level] > 0) {
            --request.levels[level];
        }
        if (class_index < a.class_count && request.class_counts[class_index] > 0) {
            --request.class_counts[class_index];
        }
    }
    if (has_levels(request)) {
        const uint32_t wanted = top_class(a, request);
        if (wanted != request.class_count) {
            request_to_pool(a, r, wanted);
        }
        if (request.slot == kNone) {
            bind_request(a, r);
        }
    } else {
        if (request.slot != kNone) {
            unbind(a, request.slot);
        }
        if (request.reserved != kNone) {
            cancel_reservation(a, request.reserved);
        }
        if (request.pool_index != kNone) {
            a.request_pools[request.class_count].remove(request.pool_index);
        }
        int32_t* const counts = request.class_counts;
        request = request_record{kNone, nullptr, 0, kNone, kNone, counts, 0, false, {}};
    }
    a.flags |= kFlagDirty;
}

void update(arbiter& a)
{
    if (a.slots == nullptr || (a.flags & kFlagSuspended) || !(a.flags & kFlagDirty)) {
        return;
    }
    a.flags = static_cast<uint8_t>((a.flags & ~kFlagDirty) | kFlagUpdating);
    for (uint32_t r = 0; r < a.request_capacity; ++r) {
        if (a.requests[r].active && a.requests[r].slot == kNone) {
            bind_request(a, r);
        }
    }
    rebalance(a);
    for (uint32_t c = 0; c < a.class_count; ++c) {
        assign_class(a, c);
    }
    for (uint32_t r = 0; r < a.request_capacity; ++r) {
        a.requests[r].passed_over = 0;
    }
    a.flags &= static_cast<uint8_t>(~kFlagUpdating);
    const uint32_t count = a.deferred_count;
    a.deferred_count = 0;
    deferred_release replay[SPAWN_DEFERRED_RELEASES];
    std::memcpy(replay, a.deferred, sizeof(deferred_release) * count);
    for (uint32_t i = 0; i < count; ++i) {
        release(a, replay[i].key, replay[i].level, replay[i].class_index, replay[i].clear);
    }
}

template <class T>
T* take(v_mempool_base* pool, uint64_t count)
{
    return static_cast<T*>(pool->alloc(sizeof(T) * (count ? count : 1), alignof(T)));
}

arbiter* arbiter_at(uint32_t index)
{
    return index < SPAWN_ARBITER_COUNT && arbiters[index].slots != nullptr ? &arbiters[index] : nullptr;
}

}  // namespace

bool spawn_slots_init_all(const spawn_slot_config (&config)[SPAWN_ARBITER_COUNT], v_mempool_base* pool)
{
    if (pool == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < SPAWN_ARBITER_COUNT; ++i) {
        const spawn_slot_config& c = config[i];
        arbiter& a = arbiters[i];
        a = arbiter{};
        if (c.slots == 0 || c.classes == 0) {
            return false;
        }
        a.slot_count = c.slots;
        a.class_count = c.classes;
        a.request_capacity = c.request_capacity;
        const uint32_t scratch = c.slots > c.request_capacity ? c.slots : c.request_capacity;
        a.slots = take<slot_record>(pool, c.slots);
        a.requests = take<request_record>(pool, c.request_capacity);
        a.request_pools = take<index_pool>(pool, c.classes);
        a.slot_pools = take<index_pool>(pool, c.classes);
        a.limits = take<int32_t>(pool, c.classes);
        a.scratch_slots = take<uint32_t>(pool, scratch);
        a.scratch_requests = take<uint32_t>(pool, scratch);
        int32_t* const counts = take<int32_t>(pool, static_cast<uint64_t>(c.request_capacity) * c.classes);
        if (!a.slots || !a.requests || !a.request_pools || !a.slot_pools || !a.limits || !a.scratch_slots ||
            !a.scratch_requests || !counts) {
            a = arbiter{};
            return false;
        }
        for (uint32_t k = 0; k < c.classes; ++k) {
            a.request_pools[k] = index_pool{take<uint32_t>(pool, c.request_capacity), c.request_capacity, 0};
            a.slot_pools[k] = index_pool{take<uint32_t>(pool, c.slots), c.slots, 0};
            if (!a.request_pools[k].entries || !a.slot_pools[k].entries) {
                a = arbiter{};
                return false;
            }
        }
        for (uint32_t r = 0; r < c.request_capacity; ++r) {
            a.requests[r].class_counts = counts + static_cast<uint64_t>(r) * c.classes;
        }
        a.limits[0] = 0;
        reset(a);
        if (c.kept) {
            a.flags |= kFlagKept;
        }
    }
    return true;
}

void spawn_slots_reset_all()
{
    for (arbiter& a : arbiters) {
        if (a.slots != nullptr && !(a.flags & kFlagKept)) {
            reset(a);
        }
    }
}

void spawn_slots_update_all()
{
    for (arbiter& a : arbiters) {
        update(a);
    }
}

void spawn_slots_set_limits(uint32_t index, const int32_t* limits, uint32_t count)
{
    arbiter* const a = arbiter_at(index);
    if (a == nullptr || limits == nullptr) {
        return;
    }
    for (uint32_t c = 0; c < count && c < a->class_count; ++c) {
        if (a->limits[c] != limits[c]) {
            a->limits[c] = limits[c];
            a->flags |= kFlagDirty;
        }
    }
}

int32_t spawn_slots_get_limit(uint32_t index, uint32_t class_index)
{
    const arbiter* const a = arbiter_at(index);
    return a != nullptr && class_index < a->class_count ? a->limits[class_index] : 0;
}

uint32_t spawn_slots_count_requests(uint32_t index, uint32_t class_index, uint32_t level)
{
    const arbiter* const a = arbiter_at(index);
    if (a == nullptr || class_index >= a->class_count) {
        return 0;
    }
    uint32_t count = 0;
    const index_pool& pool = a->request_pools[class_index];
    for (uint32_t i = 0; i < pool.capacity; ++i) {
        if (pool.entries[i] != kNone && top_level(a->requests[pool.entries[i]]) == level) {
            ++count;
        }
    }
    return count;
}

uint32_t spawn_slots_arbiter_of(uint8_t kind)
{
    switch (kind) {
        case 1:
            return 1;
        case 9:
            return 2;
        case 2:
            return 3;
        default:
            return 0;
    }
}

bool spawn_slots_is_top_priority(const void* key, uint8_t kind, uint32_t class_index)
{
    const arbiter* const a = arbiter_at(spawn_slots_arbiter_of(kind));
    if (a == nullptr) {
        return false;
    }
    for (uint32_t s = 0; s < a->slot_count; ++s) {
        const slot_record& slot = a->slots[s];
        if (slot.key == key && slot.request != kNone) {
            const request_record& request = a->requests[slot.request];
            return top_class(*a, request) == class_index && top_level(request) == 5;
        }
    }
    return false;
}

bool spawn_slots_request(const void* key, uint8_t kind, uint32_t level, uint32_t class_index)
{
    arbiter* const a = arbiter_at(spawn_slots_arbiter_of(kind));
    if (a == nullptr || key == nullptr || level >= SPAWN_LEVEL_COUNT || class_index >= a->class_count) {
        return false;
    }
    uint32_t r = find_request(*a, key);
    if (r == kNone) {
        for (uint32_t i = 0; i < a->request_capacity && r == kNone; ++i) {
            if (!a->requests[i].active) {
                r = i;
            }
        }
        if (r == kNone) {
            return false;
        }
        a->requests[r].active = true;
        a->requests[r].key = key;
    }
    request_record& request = a->requests[r];
    ++request.levels[level];
    ++request.class_counts[class_index];
    const uint32_t wanted = top_class(*a, request);
    if (request.pool_index == kNone || wanted != request.class_count) {
        request_to_pool(*a, r, wanted);
    }
    if (request.slot == kNone) {
        bind_request(*a, r);
    }
    a->flags |= kFlagDirty;
    return true;
}

void spawn_slots_release(const void* key, uint8_t kind, uint32_t level, uint32_t class_index, bool clear)
{
    arbiter* const a = arbiter_at(spawn_slots_arbiter_of(kind));
    if (a != nullptr) {
        release(*a, key, level, class_index, clear);
    }
}

uint32_t spawn_slots_class_slots(uint32_t index, uint32_t class_index)
{
    const arbiter* const a = arbiter_at(index);
    return a != nullptr && class_index < a->class_count ? a->slot_pools[class_index].count : 0;
}

uint8_t spawn_slots_slot_state(uint32_t index, uint32_t slot)
{
    const arbiter* const a = arbiter_at(index);
    return a != nullptr && slot < a->slot_count ? a->slots[slot].state : uint8_t{SPAWN_SLOT_IDLE};
}

const void* spawn_slots_slot_key(uint32_t index, uint32_t slot)
{
    const arbiter* const a = arbiter_at(index);
    return a != nullptr && slot < a->slot_count ? a->slots[slot].key : nullptr;
}

int32_t spawn_slots_slot_of(const void* key, uint8_t kind)
{
    const arbiter* const a = arbiter_at(spawn_slots_arbiter_of(kind));
    if (a == nullptr || key == nullptr) {
        return -1;
    }
    for (uint32_t s = 0; s < a->slot_count; ++s) {
        if (a->slots[s].key == key && a->slots[s].request != kNone) {
            return static_cast<int32_t>(s);
        }
    }
    return -1;
}

uint32_t spawn_slots_dropped_releases(uint32_t index)
{
    const arbiter* const a = arbiter_at(index);
    return a != nullptr ? a->dropped_releases : 0;
}

void spawn_slots_mark_updating(uint32_t index, bool updating)
{
    if (arbiter* const a = arbiter_at(index)) {
        a->flags = static_cast<uint8_t>(updating ? (a->flags | kFlagUpdating) : (a->flags & ~kFlagUpdating));
    }
}
