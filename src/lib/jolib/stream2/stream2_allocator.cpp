#include "lib/jolib/stream2/stream2_allocator.h"

#include <cstring>
#include <new>

#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

// One entry of the ring of every registered allocator; taken from the
// allocator's source allocator and never given back (allocators are never
// unregistered).
struct registered_node {
    stream2_allocator* allocator;
    registered_node* next;
    registered_node* prev;
};

struct streaming_window {
    uint8_t* cpu_base = nullptr;
    uint64_t cpu_size = 0;
    uint64_t cpu_used = 0;
    uint8_t* gpu_base = nullptr;
    uint64_t gpu_size = 0;
    uint64_t gpu_used = 0;
    v_allocator* allocator = nullptr;  // set records come from here
    uint32_t max_set_size = 0;
};

// Entries 1..254 hold the registered allocators; entry 255 would be the set
// under construction, kept in `g_building` with its own type.
stream2_allocator* g_table[STREAM2_ALLOCATOR_TABLE_SIZE - 1] = {};
stream2_allocator_set* g_building = nullptr;
registered_node* g_registered = nullptr;
streaming_window g_window;
stream2_allocator_set* g_sets = nullptr;  // finished sets, in the order they were ended

bool set_holds(const stream2_allocator_set* set, const stream2_allocator* allocator)
{
    for (uint16_t i = 0; i < set->count; ++i) {
        if (set->items[i] == allocator) {
            return true;
        }
    }
    return false;
}

}  // namespace

// ---- the base ----

stream2_allocator::stream2_allocator() : name{}, locked(0) {}

stream2_allocator::~stream2_allocator() = default;

void stream2_allocator_set_name(stream2_allocator* allocator, const char* name)
{
    if (allocator == nullptr) {
        return;
    }
    size_t n = 0;
    if (name != nullptr) {
        while (n < STREAM2_ALLOCATOR_NAME_SIZE - 1 && name[n] != '\0') {
            ++n;
        }
        std::memmove(allocator->name, name, n);
    }
    allocator->name[n] = '\0';
}

void stream2_allocator_desc_init(stream2_allocator_desc* desc)
{
    if (desc != nullptr) {
        *desc = stream2_allocator_desc{};
    }
}

// ---- the table ----

stream2_allocator* stream2_allocator_register(stream2_allocator* allocator, const stream2_allocator_desc* desc)
{
    if (allocator == nullptr || desc == nullptr || desc->source_allocator == nullptr) {
        return nullptr;
    }
    if (desc->gpu_size != 0 && desc->gpu_memory == desc->cpu_memory) {
        return nullptr;
    }
    // Entry 255 is the set under construction: an index there would be taken
    // for a set record.
    if (desc->index > STREAM2_ALLOCATOR_MAX_INDEX) {
        return nullptr;
    }
    void* const memory = desc->source_allocator->alloc(sizeof(registered_node), alignof(registered_node));
    if (memory == nullptr || memory == ALLOCATOR_EMPTY_ALLOC) {
        return nullptr;
    }
    auto* const node = new (memory) registered_node{allocator, nullptr, nullptr};
    if (g_registered == nullptr) {
        node->next = node;
        node->prev = node;
        g_registered = node;
    } else {
        node->next = g_registered;
        node->prev = g_registered->prev;
        g_registered->prev->next = node;
        g_registered->prev = node;
    }
    g_table[desc->index] = allocator;
    if (desc->add_to_set != 0) {
        stream2_set_add(allocator, desc->check_window != 0);
    }
    return allocator;
}

stream2_allocator* stream2_allocator_from_index(uint32_t index)
{
    if (index < 1 || index > STREAM2_ALLOCATOR_MAX_INDEX) {
        return nullptr;
    }
    return g_table[index];
}

uint32_t stream2_allocator_index_by_name(const char* name)
{
    if (name == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i <= STREAM2_ALLOCATOR_MAX_INDEX; ++i) {
        if (g_table[i] != nullptr && string_equal_nocase(g_table[i]->name, name)) {
            return i;
        }
    }
    return 0;
}

// ---- the window ----

void stream2_window_set(void* cpu_base, uint64_t cpu_size, void* gpu_base, uint64_t gpu_size,
                        v_allocator* window_allocator)
{
    if (g_building != nullptr || cpu_base == nullptr || gpu_base == nullptr || window_allocator == nullptr) {
        return;
    }
    g_window.cpu_base = static_cast<uint8_t*>(cpu_base);
    g_window.cpu_size = cpu_size;
    g_window.cpu_used = 0;
    g_window.gpu_base = static_cast<uint8_t*>(gpu_base);
    g_window.gpu_size = gpu_size;
    g_window.gpu_used = 0;
    g_window.allocator = window_allocator;
    // The sets of the previous window stay with their allocators; activation
    // only ever compares the sets of one window.
    g_sets = nullptr;
}

void stream2_window_clear()
{
    g_window.allocator = nullptr;
    g_window.max_set_size = 0;
}

bool stream2_window_place(stream2_allocator_desc* desc, uint64_t cpu_size, uint64_t cpu_alignment, uint64_t gpu_size,
                          uint64_t gpu_alignment)
{
    if (desc == nullptr || g_building == nullptr || g_window.allocator == nullptr) {
        return false;
    }
    desc->cpu_memory = reinterpret_cast<void*>(
        round_up(reinterpret_cast<uintptr_t>(g_window.cpu_base) + g_window.cpu_used, cpu_alignment));
    desc->gpu_memory = reinterpret_cast<void*>(
        round_up(reinterpret_cast<uintptr_t>(g_window.gpu_base) + g_window.gpu_used, gpu_alignment));
    desc->source_allocator = g_window.allocator;
    desc->cpu_size = cpu_size;
    desc->cpu_alignment = cpu_alignment;
    desc->gpu_size = gpu_size;
    desc->gpu_alignment = gpu_alignment;
    desc->add_to_set = 1;
    desc->check_window = 1;
    return true;
}

// ---- sets ----

bool stream2_set_begin(uint32_t max_count)
{
    if (g_building != nullptr || g_window.allocator == nullptr || max_count > 0xFFFF) {
        return false;
    }
    v_allocator* const from = g_window.allocator;
    void* const record = from->alloc(sizeof(stream2_allocator_set), alignof(stream2_allocator_set));
    if (record == nullptr || record == ALLOCATOR_EMPTY_ALLOC) {
        return false;
    }
    void* items = nullptr;
    if (max_count != 0) {
        items = from->alloc(uint64_t{max_count} * sizeof(stream2_allocator*), alignof(stream2_allocator*));
        if (items == nullptr || items == ALLOCATOR_EMPTY_ALLOC) {
            return false;
        }
    }
    g_building = new (record) stream2_allocator_set{static_cast<stream2_allocator**>(items), nullptr, 0, 0};
    g_window.cpu_used = 0;
    g_window.gpu_used = 0;
    g_window.max_set_size = max_count;
    return true;
}

bool stream2_set_add(stream2_allocator* allocator, bool check_window)
{
    stream2_allocator_set* const set = g_building;
    if (set == nullptr || allocator == nullptr || set->count >= g_window.max_set_size) {
        return false;
    }
    if (check_window) {
        const uint64_t x = allocator->cpu_size();
        const uint64_t y = allocator->gpu_size();
        if (x != 0) {
            if (!allocator->overlaps_cpu(g_window.cpu_base, g_window.cpu_base + g_window.cpu_size)) {
                return false;
            }
            if (g_window.cpu_used != 0 &&
                allocator->overlaps_cpu(g_window.cpu_base, g_window.cpu_base + g_window.cpu_used - 1)) {
                return false;
            }
        }
        if (y != 0) {
            if (!allocator->overlaps_gpu(g_window.gpu_base, g_window.gpu_base + g_window.gpu_size)) {
                return false;
            }
            if (g_window.gpu_used != 0 &&
                allocator->overlaps_gpu(g_window.gpu_base, g_window.gpu_base + g_window.gpu_used - 1)) {
                return false;
            }
            if (y > g_window.gpu_size || g_window.gpu_used > g_window.gpu_size - y) {
                return false;
            }
        }
        g_window.cpu_used += x;
        g_window.gpu_used += y;
    }
    set->items[set->count++] = allocator;
    return true;
}

stream2_allocator_set* stream2_set_end()
{
    stream2_allocator_set* const set = g_building;
    if (set == nullptr) {
        return nullptr;
    }
    set->active = 0;
    set->next = nullptr;
    if (g_sets == nullptr) {
        g_sets = set;
    } else {
        stream2_allocator_set* last = g_sets;
        while (last->next != nullptr) {
            last = last->next;
        }
        last->next = set;
    }
    g_building = nullptr;
    return set;
}

bool stream2_allocator_set_covers_others(const stream2_allocator_set* set)
{
    if (set == nullptr) {
        return false;
    }
    for (const stream2_allocator_set* other = g_sets; other != nullptr; other = other->next) {
        if (other == set) {
            continue;
        }
        for (uint16_t i = 0; i < other->count; ++i) {
            stream2_allocator* const a = other->items[i];
            if (!a->is_empty() && !set_holds(set, a)) {
                return false;
            }
        }
    }
    return true;
}

bool stream2_allocator_set_activate(stream2_allocator_set* set)
{
    // Decide before touching anything: a refusal must leave every allocator
    // as it was, not with the sets visited so far already locked.
    if (!stream2_allocator_set_covers_others(set)) {
        return false;
    }
    // A busy allocator shared with another set that is locked keeps its data
    // and its lock: it is opened here so the reset below passes it by, and
    // locked again after.
    constexpr int max_kept = 10;
    stream2_allocator* kept[max_kept];
    int kept_count = 0;
    for (stream2_allocator_set* other = g_sets; other != nullptr; other = other->next) {
        if (other == set) {
            continue;
        }
        for (uint16_t i = 0; i < other->count; ++i) {
            stream2_allocator* const a = other->items[i];
            if (a->is_empty()) {
                a->lock();
            } else if (a->locked != 0 && kept_count < max_kept) {
                a->unlock(false);
                kept[kept_count++] = a;
            }
        }
    }
    // The reset is for allocators locked while empty. A busy one still
    // locked here is a shared one the list above had no room for: it keeps
    // its data and its lock, as the listed ones do.
    for (uint16_t i = 0; i < set->count; ++i) {
        if (set->items[i]->locked != 0 && set->items[i]->is_empty()) {
            set->items[i]->unlock(true);
        }
    }
    for (int i = 0; i < kept_count; ++i) {
        kept[i]->lock();
    }
    for (stream2_allocator_set* s = g_sets; s != nullptr; s = s->next) {
        s->active = 0;
    }
    set->active = 1;
    return true;
}

uint16_t stream2_set_is_active(const stream2_allocator_set* set)
{
    return set != nullptr ? set->active : 0;
}

void stream2_allocators_shutdown()
{
    for (auto& entry : g_table) {
        entry = nullptr;
    }
    g_building = nullptr;
    g_registered = nullptr;
    g_window = streaming_window{};
    g_sets = nullptr;
}

// ---- budgets ----

void stream2_allocator_reset_pool(stream2_allocator* allocator)
{
    if (allocator == nullptr) {
        return;
    }
    const bool was_locked = allocator->locked != 0;
    allocator->unlock(true);
    if (was_locked) {
        allocator->lock();
    }
}

namespace {

int32_t g_detail_level = 100;

}  // namespace

int32_t streaming_detail_level()
{
    return g_detail_level;
}

void streaming_detail_set_level(int32_t level)
{
    g_detail_level = level;
}

bool streaming_detail_is_high()
{
    return g_detail_level == 100;
}

uint64_t stream_texture_budget()
{
    return uint64_t{190} * 1024 * 1024;
}

uint64_t stream_mip_budget()
{
    return uint64_t{704} * 1024 * 1024;
}
