#include "lib/jolib/stream2/stream2_container.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include "lib/jolib/cfile/io_async.h"
#include "lib/jolib/stream2/stream2_allocator.h"
#include "lib/jolib/stream2/stream2_queue.h"
#include "lib/jolib/util/debug/content_refuse.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "lib/jolib/util/strings/string_pool.h"
#include "platform/os/os.h"

namespace {

constexpr uint16_t NAME_NONE = 0xFFFF;

// The name table: 16,000 slots chained by 16-bit links, bucket by
// string_hash of the name, names compared without regard to case.
struct name_slot {
    stream2_container* container;
    uint16_t next;
};
name_slot g_name_slots[STREAM2_NAME_TABLE_SLOTS];
uint16_t g_name_heads[STREAM2_NAME_TABLE_SLOTS];
uint16_t g_name_free = NAME_NONE;
// The bucket heads only mean something once the table has been reset: before
// stream2_init every lookup finds nothing.
bool g_name_table_ready = false;

// An open definition.
struct builder_entry {
    stream2_prim* prim;
    uint32_t ordinal;
    builder_entry* next;
};
struct builder {
    stream2_container* container;
    bool refill;  // the container is a stub getting its definition back
    builder_entry** buckets;
    builder_entry* entries;
    uint32_t capacity;
    uint32_t used;
    v_allocator* record_allocator;
    v_allocator* prim_allocator;
    v_allocator* temp_allocator;
    uint64_t temp_mark;
    bool temp_is_stack;
    string_pool* strings;
    uint32_t ordinal;
};
builder g_builders[2];
int32_t g_open = -1;

uint32_t g_container_count = 0;
std::thread::id g_main_thread;
stream2_init_params g_params;

void name_table_reset()
{
    for (uint32_t i = 0; i < STREAM2_NAME_TABLE_SLOTS; ++i) {
        g_name_heads[i] = NAME_NONE;
        g_name_slots[i].container = nullptr;
        g_name_slots[i].next = i + 1 < STREAM2_NAME_TABLE_SLOTS ? static_cast<uint16_t>(i + 1) : NAME_NONE;
    }
    g_name_free = 0;
    g_name_table_ready = true;
}

uint32_t name_bucket(const char* name)
{
    return static_cast<uint32_t>(string_hash(name, static_cast<int>(STREAM2_NAME_TABLE_SLOTS)));
}

uint16_t container_name_table_find(const char* name)
{
    if (name == nullptr || !g_name_table_ready) {
        return NAME_NONE;
    }
    for (uint16_t i = g_name_heads[name_bucket(name)]; i != NAME_NONE; i = g_name_slots[i].next) {
        if (string_equal_nocase(g_name_slots[i].container->name, name)) {
            return i;
        }
    }
    return NAME_NONE;
}

bool name_table_add(stream2_container* c)
{
    if (container_name_table_find(c->name) != NAME_NONE || g_name_free == NAME_NONE) {
        return false;
    }
    const uint16_t i = g_name_free;
    g_name_free = g_name_slots[i].next;
    const uint32_t b = name_bucket(c->name);
    g_name_slots[i].container = c;
    g_name_slots[i].next = g_name_heads[b];
    g_name_heads[b] = i;
    return true;
}

void name_table_remove(const stream2_container* c)
{
    const uint32_t b = name_bucket(c->name);
    uint16_t before = NAME_NONE;
    for (uint16_t i = g_name_heads[b]; i != NAME_NONE; before = i, i = g_name_slots[i].next) {
        if (g_name_slots[i].container != c) {
            continue;
        }
        (before == NAME_NONE ? g_name_heads[b] : g_name_slots[before].next) = g_name_slots[i].next;
        g_name_slots[i].container = nullptr;
        g_name_slots[i].next = g_name_free;
        g_name_free = i;
        return;
    }
}

void builder_pop()
{
    builder& b = g_builders[g_open];
    if (b.temp_is_stack) {
        b.temp_allocator->release_to(b.temp_mark);
    }
    b = builder{};
    --g_open;
}

builder_entry* builder_find(const builder& b, const char* name)
{
    for (builder_entry* e = b.buckets[name_bucket(name) % b.capacity]; e != nullptr; e = e->next) {
        if (string_equal_nocase(e->prim->name, name)) {
            return e;
        }
    }
    return nullptr;
}

uint8_t default_allocator_of(const stream2_container* c)
{
    return c->type != nullptr ? c->type->default_allocator_index : 0;
}

// Sums a group's layout: prims of group g (for 255: of allocator a) that
// the fit check has not removed.
void group_layout(const stream2_container* c, uint8_t g, uint8_t a, bool enabled_only, uint64_t* cpu_total,
                  uint64_t* cpu_align, uint64_t* gpu_total, uint64_t* gpu_align)
{
    *cpu_total = *gpu_total = 0;
    *cpu_align = *gpu_align = 1;
    for (int32_t i = 0; i < c->prim_count; ++i) {
        const stream2_prim* const p = stream2_container_prim(c, i);
        if ((p->flags & STREAM2_PRIM_REMOVED) != 0 || p->group != g ||
            (enabled_only && !stream2_container_prim_enabled(c, i))) {
            continue;
        }
        if (g == STREAM2_GROUP_NONE && stream2_container_prim_allocator(c, p) != a) {
            continue;
        }
        stream2_prim_add_layout(p, cpu_total, cpu_align, gpu_total, gpu_align);
    }
}

// Drops optional prims of the group, least referenced (then largest) first,
// until the group fits the allocator's largest allocation.
void stream2_container_trim(stream2_container* c, uint8_t g, uint8_t a, uint64_t cpu_max, uint64_t gpu_max)
{
    for (;;) {
        uint64_t cpu = 0;
        uint64_t cpu_align = 1;
        uint64_t gpu = 0;
        uint64_t gpu_align = 1;
        group_layout(c, g, a, false, &cpu, &cpu_align, &gpu, &gpu_align);
        if (cpu <= cpu_max && gpu <= gpu_max) {
            return;
        }
        stream2_prim* pick = nullptr;
        for (int32_t i = 0; i < c->prim_count; ++i) {
            stream2_prim* const p = stream2_container_prim(c, i);
            if (p->group != g || (g == STREAM2_GROUP_NONE && stream2_container_prim_allocator(c, p) != a) ||
                (p->flags & (STREAM2_PRIM_OPTIONAL | STREAM2_PRIM_REMOVED)) != STREAM2_PRIM_OPTIONAL) {
                continue;
            }
            if (pick == nullptr || stream2_prim_refs(p) < stream2_prim_refs(pick) ||
                (stream2_prim_refs(p) == stream2_prim_refs(pick) &&
                 p->cpu_size + p->gpu_size > pick->cpu_size + pick->gpu_size)) {
                pick = p;
            }
        }
        if (pick == nullptr) {
            return;
        }
        pick->flags |= STREAM2_PRIM_REMOVED;
    }
}

}  // namespace

// ---- start-up ----

bool stream2_init(const stream2_init_params* params)
{
    if (params == nullptr) {
        return false;
    }
    g_params = *params;
    name_table_reset();
    while (g_open >= 0) {
        g_builders[g_open] = builder{};
        --g_open;
    }
    g_container_count = 0;
    const bool prims =
        stream2_prims_init(params->permanent, params->shared_prim_slots, params->prim_by_container_slots);
    stream2_set_main_thread();
    return stream2_queue_init() && prims;
}

void stream2_set_main_thread()
{
    g_main_thread = std::this_thread::get_id();
}

bool stream2_is_main_thread()
{
    return std::this_thread::get_id() == g_main_thread;
}

void stream2_shutdown_request()
{
    io_system_stop();
}

void stream2_report_error(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    debug_error(false, "always_on", "%s", text);
    if (g_params.error_hook != nullptr) {
        g_params.error_hook(text);
    }
}

bool stream2_refuse(const char* source, const char* reason, ...)
{
    char line[1024];
    va_list args;
    va_start(args, reason);
    content_refuse_v(source, reason, args, line, sizeof line);
    va_end(args);
    if (g_params.error_hook != nullptr) {
        g_params.error_hook(line);
    }
    return false;
}

virtual_pool_manager* stream2_pool_manager()
{
    return g_params.pool_manager;
}

v_allocator* stream2_permanent_allocator()
{
    return g_params.permanent;
}

// ---- definition ----

bool stream2_container_begin(const char* name, v_allocator* record_allocator, v_allocator* temp_allocator,
                             uint8_t type_id, bool reference_only, bool marker, string_pool* strings,
                             int32_t expected_prims)
{
    stream2_container_type* const type = stream2_container_type_get(type_id);
    if (!stream2_is_main_thread() || g_open >= 1 || name == nullptr || record_allocator == nullptr ||
        temp_allocator == nullptr || record_allocator == temp_allocator) {
        return stream2_refuse(name,
                              "cannot be defined here (not the main thread, two definitions open, or no "
                              "separate record and temporary allocators)");
    }
    if (type == nullptr) {
        return stream2_refuse(name, "container type %u is not registered", type_id);
    }
    ++g_open;
    builder& b = g_builders[g_open];
    b = builder{};
    b.record_allocator = record_allocator;
    b.prim_allocator = record_allocator;
    b.strings = strings;
    b.temp_allocator = temp_allocator;
    b.temp_is_stack = temp_allocator->is_stack_pool();
    // The top, read without moving the pool's own saved mark.
    b.temp_mark = b.temp_is_stack ? temp_allocator->used_bytes() : 0;

    const uint32_t c = expected_prims >= 1 ? static_cast<uint32_t>(expected_prims) : 1;
    b.buckets = static_cast<builder_entry**>(temp_allocator->alloc(sizeof(builder_entry*) * c, 8));
    b.entries = static_cast<builder_entry*>(temp_allocator->alloc(sizeof(builder_entry) * c, 8));
    if (b.buckets == nullptr || b.entries == nullptr) {
        builder_pop();
        return stream2_refuse(name, "no room in the temporary allocator for its definition");
    }
    b.capacity = c;
    std::memset(static_cast<void*>(b.buckets), 0, sizeof(builder_entry*) * c);

    const uint16_t found = container_name_table_find(name);
    if (found != NAME_NONE) {
        stream2_container* const existing = g_name_slots[found].container;
        if (existing->type != nullptr && existing->type->prepackaged_allocator_index != 0 &&
            (existing->flags & STREAM2_STUB) != 0) {
            b.container = existing;
            b.refill = true;
            return true;
        }
        stream2_report_error(
            "Trying to create a container that already exists (%s)! You probably have created a new "
            "asset with a name that already exists. Aborting!\n",
            name);
        builder_pop();
        return false;
    }
    auto* const record =
        static_cast<stream2_container*>(record_allocator->alloc(sizeof(stream2_container), alignof(stream2_container)));
    const char* const stored = record != nullptr ? stream2_store_name(name, record_allocator, strings) : nullptr;
    if (stored == nullptr) {
        builder_pop();
        return stream2_refuse(name, "no room for its record or name");
    }
    std::memset(static_cast<void*>(record), 0, sizeof *record);
    record->name = stored;
    record->flags = reference_only ? static_cast<uint16_t>(STREAM2_REFERENCE_ONLY | STREAM2_MARKER) : 0;
    if (marker) {
        record->flags |= STREAM2_MARKER;
    }
    record->priority = STREAM2_DEFAULT_PRIORITY;
    record->type = type;
    b.container = record;
    return true;
}

stream2_prim* stream2_container_add_file(const char* name, const char* unused, uint8_t prim_type,
                                         uint8_t allocator_index, uint8_t group, uint32_t, uint8_t flags,
                                         const stream2_prim_record* record, const char* owner_text)
{
    if (g_open < 0 || name == nullptr) {
        return nullptr;
    }
    builder& b = g_builders[g_open];
    const stream2_prim_type* const t = stream2_prim_type_get(prim_type);
    if (t == nullptr) {
        return nullptr;
    }
    if ((t->flags & STREAM2_PTYPE_FREE_AFTER_LOAD) != 0 && allocator_index == 0 &&
        default_allocator_of(b.container) == 0) {
        return nullptr;
    }
    if (builder_entry* const e = builder_find(b, name)) {
        return e->prim;
    }
    if (b.used >= b.capacity) {
        return nullptr;
    }
    stream2_prim* const prim = stream2_prim_create(
        name, unused, prim_type, allocator_index, default_allocator_of(b.container), group, b.prim_allocator, record,
        b.strings, b.container, owner_text != nullptr ? owner_text : b.container->name);
    if (prim == nullptr) {
        return nullptr;
    }
    prim->flags |= flags;
    builder_entry& e = b.entries[b.used++];
    e.prim = prim;
    e.ordinal = b.ordinal++;
    const uint32_t bucket = name_bucket(name) % b.capacity;
    e.next = b.buckets[bucket];
    b.buckets[bucket] = &e;
    return prim;
}

stream2_container* stream2_container_end(bool skip_fit_check, const void* user_data, uint32_t user_data_size)
{
    if (g_open < 0) {
        return nullptr;
    }
    builder& b = g_builders[g_open];
    stream2_container* const c = b.container;
    // Entries were taken in ordinal order, so the table's order is the list.
    const uint32_t n = b.used;
    uintptr_t* const list =
        n != 0 ? static_cast<uintptr_t*>(b.record_allocator->alloc(sizeof(uintptr_t) * n, alignof(uintptr_t)))
               : nullptr;
    if (n != 0 && list == nullptr) {
        builder_pop();
        stream2_refuse(c->name, "no room for its list of %u prims", n);
        return nullptr;
    }
    for (uint32_t i = 0; i < n; ++i) {
        stream2_prim* const p = b.entries[i].prim;
        ++p->user_count;
        const bool removed = (p->flags & STREAM2_PRIM_REMOVED) != 0;
        uint8_t clear = STREAM2_PRIM_REMOVED | STREAM2_PRIM_ARCHIVE_SIZES;
        // A shared prim placed for another container keeps its parked sizes:
        // clearing the mark would strand them in their slot.
        if (p->slot == STREAM2_PRIM_SLOT_NONE) {
            clear |= STREAM2_PRIM_TEMP_SIZES;
        }
        p->flags &= static_cast<uint8_t>(~clear);
        list[i] = reinterpret_cast<uintptr_t>(p) | (removed ? 0 : 1);
    }
    c->prims = list;
    c->prim_count = static_cast<int16_t>(n);
    if (user_data != nullptr && user_data_size >= 1 && user_data_size <= STREAM2_USER_DATA_MAX &&
        c->user_data == nullptr) {
        void* const copy = b.record_allocator->alloc(user_data_size, 8);
        if (copy != nullptr) {
            std::memcpy(copy, user_data, user_data_size);
            c->user_data = copy;
            c->user_data_size = user_data_size;
        }
    }
    if ((c->flags & STREAM2_REFERENCE_ONLY) == 0 && !skip_fit_check) {
        stream2_container_fit(c);
    }
    const bool refill = b.refill;
    if (!refill) {
        name_table_add(c);
    }
    builder_pop();
    if (!refill) {
        ++g_container_count;
    }
    return c;
}

void stream2_container_fit(stream2_container* c)
{
    if (c == nullptr || (!stream2_container_is_idle(c) && (c->flags & STREAM2_STUB) == 0)) {
        return;
    }
    // Groups already trimmed carry the pass mark (which only the allocation
    // walk uses otherwise): the loaded bit must stay as it is on shared prims
    // that other containers hold loaded.
    for (int32_t i = 0; i < c->prim_count; ++i) {
        stream2_prim* const p = stream2_container_prim(c, i);
        if (!stream2_container_prim_enabled(c, i) ||
            (p->flags & (STREAM2_PRIM_LOADED | STREAM2_PRIM_REMOVED | STREAM2_PRIM_PASS_MARK)) != 0) {
            continue;
        }
        const uint8_t a = stream2_container_prim_allocator(c, p);
        if (stream2_allocator* const allocator = stream2_allocator_from_index(a)) {
            uint64_t cpu_max = 0;
            uint64_t gpu_max = 0;
            allocator->largest_alloc(&cpu_max, &gpu_max);
            stream2_container_trim(c, p->group, a, cpu_max, gpu_max);
        }
        for (int32_t k = 0; k < c->prim_count; ++k) {
            stream2_prim* const q = stream2_container_prim(c, k);
            if (q->group == p->group &&
                (p->group != STREAM2_GROUP_NONE || stream2_container_prim_allocator(c, q) == a)) {
                q->flags |= STREAM2_PRIM_PASS_MARK;
            }
        }
    }
    for (int32_t i = 0; i < c->prim_count; ++i) {
        stream2_container_prim(c, i)->flags &= static_cast<uint8_t>(~STREAM2_PRIM_PASS_MARK);
    }
}

// ---- references ----

void stream2_container_add_reference(stream2_container* c)
{
    ++c->ref_count;
    for (int32_t i = 0; i < c->prim_count; ++i) {
        if (stream2_container_prim_enabled(c, i)) {
            stream2_prim_add_ref(stream2_container_prim(c, i));
        }
    }
}

void stream2_container_drop_reference(stream2_container* c)
{
    if (c->ref_count > 0) {
        --c->ref_count;
    }
    for (int32_t i = 0; i < c->prim_count; ++i) {
        if (stream2_container_prim_enabled(c, i)) {
            stream2_prim_drop_ref(stream2_container_prim(c, i));
        }
    }
}

bool stream2_container_request(stream2_container* c)
{
    if (!stream2_is_main_thread() || c == nullptr || (c->flags & STREAM2_FAILED) != 0) {
        return false;
    }
    const bool aborting = (c->flags & STREAM2_ABORT) != 0;
    if (!aborting || (c->flags & STREAM2_RESTART) != 0) {
        stream2_container_add_reference(c);
    }
    if (aborting) {
        c->flags |= STREAM2_RESTART;
        return true;
    }
    if (c->owner_name != nullptr) {
        stream2_owner_request(c);
    }
    if ((c->flags & STREAM2_UNLOAD_PENDING) != 0) {
        stream2_unload_list_remove(c);
    }
    if ((c->flags & (STREAM2_LOADED | STREAM2_QUEUED)) == 0) {
        stream2_enqueue(c);
    }
    return true;
}

void stream2_container_release(stream2_container* c)
{
    if (!stream2_is_main_thread() || c == nullptr) {
        return;
    }
    if (c->ref_count == 1 && (c->flags & STREAM2_LOADING) != 0 && (c->flags & STREAM2_WAITING_FOR_MEMORY) == 0) {
        stream2_container_abort(c);
        return;
    }
    if (c->ref_count > 0) {
        stream2_container_drop_reference(c);
        if (c->ref_count == 0) {
            if ((c->flags & STREAM2_WAITING_FOR_MEMORY) != 0) {
                c->flags &= static_cast<uint16_t>(~(STREAM2_LOADING | STREAM2_WAITING_FOR_MEMORY));
            }
            if ((c->flags & STREAM2_QUEUED) != 0) {
                stream2_dequeue(c);
            }
            stream2_unload_list_add(c);
        }
    }
    if (c->owner_name != nullptr) {
        stream2_owner_release(c);
    }
}

void stream2_container_set_priority(stream2_container* c, uint8_t priority)
{
    if (!stream2_is_main_thread() || c == nullptr || priority <= c->priority) {
        return;
    }
    c->priority = priority;
    if ((c->flags & STREAM2_QUEUED) != 0 && (c->flags & STREAM2_LOADING) == 0 &&
        (c->flags & STREAM2_REFERENCE_ONLY) == 0) {
        stream2_enqueue(c);
    }
    if (c->owner_name != nullptr) {
        stream2_container_set_priority(stream2_container_find(c->owner_name), priority);
    }
    stream2_enqueue(nullptr);  // refreshes the published head priority
}

bool stream2_container_load_blocking(stream2_container* c)
{
    if (!stream2_is_main_thread() || c == nullptr) {
        return false;
    }
    while (stream2_process_queue(true, false)) {
        os_yield();
    }
    if (!stream2_container_request(c)) {
        return false;
    }
    const bool paused = io_threads_any_paused();
    io_threads_resume();
    for (;;) {
        const int32_t status = stream2_container_get_status(c);
        if (status == STREAM2_STATUS_LOADED) {
            if (paused) {
                io_threads_pause();
            }
            return true;
        }
        // A container whose memory could not be placed leaves the queue
        // unloaded: nothing more will happen to it, so waiting would never end.
        if (status == STREAM2_STATUS_FAILED ||
            (status == STREAM2_STATUS_NOT_LOADED && (c->flags & STREAM2_QUEUED) == 0)) {
            stream2_container_release(c);
            if (paused) {
                io_threads_pause();
            }
            return false;
        }
        stream2_process_queue(true, false);
        os_yield();
    }
}

bool stream2_container_destroy(stream2_container* c)
{
    if (!stream2_is_main_thread() || c == nullptr || c->ref_count != 0) {
        return false;
    }
    while (!stream2_container_is_idle(c)) {
        stream2_process_queue(true, false);
    }
    stream2_container* const owner = c->owner_name != nullptr ? stream2_container_find(c->owner_name) : nullptr;
    stream2_container_drop_prims(c);
    name_table_remove(c);
    if (g_container_count > 0) {
        --g_container_count;
    }
    if (owner != nullptr && owner != c) {
        for (;;) {
            const int32_t s = stream2_container_get_status(owner);
            if (s != STREAM2_STATUS_UNLOADING && s != STREAM2_STATUS_ABORTING) {
                break;
            }
            stream2_process_queue(true, false);
        }
    }
    return true;
}

void stream2_container_drop_prims(stream2_container* c)
{
    for (int32_t i = 0; i < c->prim_count; ++i) {
        stream2_prim* const p = stream2_container_prim(c, i);
        if (p->user_count > 0) {
            --p->user_count;
        }
        stream2_prim_release(p, c);
    }
    c->prims = nullptr;
    c->prim_count = 0;
    c->overrides = nullptr;
    c->override_count = 0;
    c->flags &= static_cast<uint16_t>(~STREAM2_HAS_OVERRIDES);
}

// ---- queries ----

stream2_container* stream2_container_find(const char* name)
{
    const uint16_t i = container_name_table_find(name);
    return i != NAME_NONE ? g_name_slots[i].container : nullptr;
}

int32_t stream2_container_get_status(const stream2_container* c)
{
    if (c == nullptr) {
        return STREAM2_STATUS_NOT_LOADED;
    }
    if ((c->flags & STREAM2_FAILED) != 0) {
        return STREAM2_STATUS_FAILED;
    }
    if ((c->flags & STREAM2_ABORT) != 0) {
        return (c->flags & STREAM2_RESTART) != 0 ? STREAM2_STATUS_LOADING : STREAM2_STATUS_ABORTING;
    }
    if ((c->flags & STREAM2_UNLOAD_PENDING) != 0) {
        return STREAM2_STATUS_UNLOADING;
    }
    if ((c->flags & STREAM2_LOADED) != 0) {
        return STREAM2_STATUS_LOADED;
    }
    if ((c->flags & STREAM2_QUEUED) != 0) {
        return STREAM2_STATUS_LOADING;
    }
    return STREAM2_STATUS_NOT_LOADED;
}

int32_t stream2_container_get_ref_count(const stream2_container* c)
{
    return c != nullptr ? c->ref_count : 0;
}

int16_t stream2_container_refs(const stream2_container* c)
{
    return c->ref_count;
}

bool stream2_container_is_idle(const stream2_container* c)
{
    return c != nullptr && c->ref_count == 0 && (c->flags & 0x7F) == 0;
}

const char* stream2_container_get_name(const stream2_container* c)
{
    return c != nullptr ? c->name : nullptr;
}

int32_t stream2_container_get_prim_count(const stream2_container* c)
{
    return c != nullptr ? c->prim_count : 0;
}

stream2_prim* stream2_container_find_prim(const stream2_container* c, const char* name)
{
    if (c == nullptr || name == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < c->prim_count; ++i) {
        stream2_prim* const p = stream2_container_prim(c, i);
        if (string_equal_nocase(p->name, name)) {
            return p;
        }
    }
    return nullptr;
}

void stream2_container_group_size(const stream2_container* c, uint8_t group, uint8_t allocator, uint64_t* cpu_total,
                                  uint64_t* gpu_total)
{
    uint64_t cpu = 0;
    uint64_t cpu_align = 1;
    uint64_t gpu = 0;
    uint64_t gpu_align = 1;
    if (c != nullptr) {
        group_layout(c, group, allocator, true, &cpu, &cpu_align, &gpu, &gpu_align);
    }
    if (cpu_total != nullptr) {
        *cpu_total = cpu;
    }
    if (gpu_total != nullptr) {
        *gpu_total = gpu;
    }
}

bool stream2_container_enable_prim(stream2_container* c, const char* name, bool enable)
{
    if (c == nullptr || name == nullptr || c->ref_count != 0 || (c->flags & 0x7F) != 0 || c->prim_count < 1) {
        return false;
    }
    for (int32_t i = 0; i < c->prim_count; ++i) {
        if (string_equal_nocase(stream2_container_prim(c, i)->name, name)) {
            c->prims[i] = enable ? (c->prims[i] | 1) : (c->prims[i] & ~uintptr_t{1});
            return true;
        }
    }
    return false;
}

void stream2_container_set_hold(stream2_container* c, bool hold)
{
    if (c == nullptr) {
        return;
    }
    if (hold) {
        c->flags |= STREAM2_HOLD;
        return;
    }
    c->flags &= static_cast<uint16_t>(~STREAM2_HOLD);
    if ((c->flags & STREAM2_LOADED) != 0) {
        stream2_container_free_after_load(c);
    }
}

void stream2_container_set_owner_name(stream2_container* c, const char* name, v_allocator* allocator,
                                      string_pool* strings)
{
    if (c == nullptr || name == nullptr) {
        return;
    }
    c->owner_name = stream2_store_name(name, allocator, strings);
}

uint32_t stream2_container_count()
{
    return g_container_count;
}

uint8_t stream2_container_prim_allocator(const stream2_container* c, const stream2_prim* p)
{
    return stream2_prim_effective_allocator(p, default_allocator_of(c));
}

bool stream2_container_defining()
{
    return g_open >= 0;
}

void stream2_container_for_each(void (*fn)(stream2_container* container, void* context), void* context)
{
    for (uint32_t i = 0; i < STREAM2_NAME_TABLE_SLOTS; ++i) {
        if (g_name_slots[i].container != nullptr) {
            fn(g_name_slots[i].container, context);
        }
    }
}
