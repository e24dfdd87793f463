#include "lib/jolib/stream2/stream2_queue.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/io_async.h"
#include "lib/jolib/stream2/stream2_allocator.h"
#include "lib/jolib/stream2/stream2_asm.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "platform/os/os.h"

namespace {

// Results of the continue and abort steps.
constexpr int32_t STEP_DONE = 0;
constexpr int32_t STEP_BUSY = 1;  // "continue" for the abort step

// Results of the post-load.
constexpr int32_t POST_ERROR = 0;
constexpr int32_t POST_DONE = 1;
constexpr int32_t POST_TIME_UP = 2;

// Read status over the request slots.
constexpr int32_t READS_PENDING = 2;
constexpr int32_t READS_DONE = 3;
constexpr int32_t READS_FAILED = 5;

// The owner-file record block: it holds the stack pool the owner container's
// definition is built in. Sized for an owner name of 63 characters.
constexpr uint64_t OWNER_BLOCK_SIZE = 1024;
constexpr uint64_t OWNER_TEMP_POOL_SIZE = 128 * 1024;
constexpr uint64_t DYNAMIC_POOL_SIZE = 128 * 1024;
constexpr uint64_t DYNAMIC_PAGE_SIZE = 512;
constexpr uint64_t DESTUB_POOL_SIZE = 1 << 20;
constexpr uint32_t FILE_NAME_SIZE = 64;
// The packed data's file name: any container name a definition keeps, and
// the extension.
constexpr uint32_t PACKED_NAME_SIZE = 256;
static_assert(PACKED_NAME_SIZE > STREAM2_ASM_NAME_MAX + std::char_traits<char>::length(STREAM2_PACKED_EXTENSION));

stream2_container* g_load_head = nullptr;  // the head is the container being worked on
stream2_container* g_reference_head = nullptr;
stream2_container* g_unload_head = nullptr;
uint32_t g_load_count = 0;
bool g_head_guard = false;
bool g_told_waiting = false;
std::atomic<int32_t> g_head_priority{0};
void (*g_memory_wait_hook)(bool) = nullptr;
uint64_t (*g_clock)() = nullptr;

page_mempool g_dynamic_pool;
stream2_virtual_mempool_allocator g_destub_allocator;
virtual_mempool* g_destub_pool = nullptr;
virtual_pool_manager* g_destub_manager = nullptr;

uint64_t now_us()
{
    return g_clock != nullptr ? g_clock() : os_perf_counter() / (os_perf_frequency() / 1000000);
}

// ---- circular lists over the containers' next/prev links ----

void queue_ring_push_back(stream2_container** head, stream2_container* c)
{
    if (*head == nullptr) {
        c->next = c->prev = c;
        *head = c;
        return;
    }
    stream2_container* const tail = (*head)->prev;
    c->prev = tail;
    c->next = *head;
    tail->next = c;
    (*head)->prev = c;
}

void ring_insert_after(stream2_container* at, stream2_container* c)
{
    c->prev = at;
    c->next = at->next;
    at->next->prev = c;
    at->next = c;
}

void ring_unlink(stream2_container** head, stream2_container* c)
{
    if (c->next == c) {
        *head = nullptr;
    } else {
        c->prev->next = c->next;
        c->next->prev = c->prev;
        if (*head == c) {
            *head = c->next;
        }
    }
    c->next = c->prev = nullptr;
}

void publish_head_priority()
{
    g_head_priority.store(g_load_head != nullptr ? g_load_head->priority : 0);
}

bool has_file_data(const stream2_prim* p)
{
    const stream2_prim_type* const t = stream2_prim_type_get(p->prim_type);
    return t != nullptr && (t->flags & STREAM2_PTYPE_NO_FILE_DATA) == 0;
}

bool type_has(const stream2_prim* p, uint8_t flag)
{
    const stream2_prim_type* const t = stream2_prim_type_get(p->prim_type);
    return t != nullptr && (t->flags & flag) != 0;
}

bool placed(const stream2_prim* p)
{
    return p->cpu_value != 0 || p->gpu_value != 0;
}

const stream2_override* override_of(const stream2_container* c, const stream2_prim* p)
{
    if ((c->flags & STREAM2_HAS_OVERRIDES) == 0) {
        return nullptr;
    }
    for (int32_t i = 0; i < c->override_count; ++i) {
        if (c->overrides[i].prim == p) {
            return &c->overrides[i];
        }
    }
    return nullptr;
}

// ---- allocation ----

// Whether the prim belongs to the allocation group that `owner` opens.
bool in_group(const stream2_container* c, const stream2_prim* owner, uint8_t a, int32_t k)
{
    const stream2_prim* const q = stream2_container_prim(c, k);
    return owner->group != STREAM2_GROUP_NONE && stream2_container_prim_enabled(c, k) && q->group == owner->group &&
           stream2_container_prim_allocator(c, q) == a;
}

// Frees the allocations this pass made with allocator `a`.
void free_pass(stream2_container* c, uint8_t a)
{
    stream2_allocator* const allocator = stream2_allocator_from_index(a);
    for (int32_t i = 0; i < c->prim_count; ++i) {
        stream2_prim* const p = stream2_container_prim(c, i);
        if ((p->flags & STREAM2_PRIM_PASS_MARK) == 0 || p->placement_allocator != a) {
            continue;
        }
        if ((p->flags & STREAM2_PRIM_ALLOC_OWNER) != 0 && allocator != nullptr) {
            allocator->free(reinterpret_cast<void*>(p->cpu_value),
                            stream2_prim_gpu_in_gpu_block(p) ? reinterpret_cast<void*>(p->gpu_value) : nullptr,
                            p->name);
        }
        p->flags &= static_cast<uint8_t>(~(STREAM2_PRIM_PASS_MARK | STREAM2_PRIM_ALLOC_OWNER));
        p->cpu_value = 0;
        p->gpu_value = 0;
        p->placement_allocator = 0;
    }
}

int32_t allocate_walk(stream2_container* c)
{
    for (int32_t i = 0; i < c->prim_count; ++i) {
        stream2_prim* const p = stream2_container_prim(c, i);
        if (!stream2_container_prim_enabled(c, i) || placed(p)) {
            continue;
        }
        const uint8_t a = stream2_container_prim_allocator(c, p);
        stream2_allocator* const allocator = stream2_allocator_from_index(a);
        uint64_t cpu_total = 0;
        uint64_t cpu_align = 1;
        uint64_t gpu_total = 0;
        uint64_t gpu_align = 1;
        stream2_prim_add_layout(p, &cpu_total, &cpu_align, &gpu_total, &gpu_align);
        for (int32_t k = i + 1; k < c->prim_count; ++k) {
            if (in_group(c, p, a, k)) {
                stream2_prim_add_layout(stream2_container_prim(c, k), &cpu_total, &cpu_align, &gpu_total, &gpu_align);
            }
        }
        p->flags |= STREAM2_PRIM_ALLOC_OWNER;
        char display[FILE_NAME_SIZE];
        if (!stream2_prim_cpu_file_name(p, display, sizeof display)) {
            std::snprintf(display, sizeof display, "%s", p->name);
        }
        void* cpu_handle = nullptr;
        void* gpu_handle = nullptr;
        const int result = allocator != nullptr ? allocator->alloc(cpu_total, cpu_align, &cpu_handle, gpu_total,
                                                                   gpu_align, &gpu_handle, display, p->name, c)
                                                : STREAM2_ALLOC_NOT_PLACED;
        if (result == STREAM2_ALLOC_PLACED) {
            void* cpu_base = nullptr;
            void* gpu_base = nullptr;
            allocator->addresses(cpu_handle, &cpu_base, gpu_handle, &gpu_base);
            uint64_t cpu_at = 0;
            uint64_t gpu_at = 0;
            for (int32_t k = i; k < c->prim_count; ++k) {
                if (k != i && !in_group(c, p, a, k)) {
                    continue;
                }
                stream2_prim* const q = stream2_container_prim(c, k);
                if (k != i && placed(q)) {
                    // The group's memory is already held elsewhere: placing it
                    // twice would hand one range to two owners.
                    allocator->free(cpu_handle, gpu_handle, p->name);
                    p->flags &= static_cast<uint8_t>(~STREAM2_PRIM_ALLOC_OWNER);
                    free_pass(c, a);
                    return STREAM2_ALLOC_FAILED;
                }
                const stream2_prim_type* const t = stream2_prim_type_get(q->prim_type);
                const uint64_t ca = t != nullptr ? t->cpu_alignment : 1;
                const uint64_t ga = t != nullptr ? t->gpu_alignment : 1;
                const uint64_t cpu_offset = round_up(cpu_at, ca);
                cpu_at = cpu_offset + q->cpu_size;
                q->cpu_value = k == i ? reinterpret_cast<uintptr_t>(cpu_handle)
                                      : reinterpret_cast<uintptr_t>(cpu_base) + cpu_offset;
                q->gpu_value = 0;
                if (q->gpu_size != 0) {
                    if (stream2_prim_gpu_in_gpu_block(q)) {
                        const uint64_t gpu_offset = round_up(gpu_at, ga);
                        gpu_at = gpu_offset + q->gpu_size;
                        q->gpu_value = k == i ? reinterpret_cast<uintptr_t>(gpu_handle)
                                              : reinterpret_cast<uintptr_t>(gpu_base) + gpu_offset;
                    } else {
                        const uint64_t gpu_offset = round_up(cpu_at, ga);
                        cpu_at = gpu_offset + q->gpu_size;
                        q->gpu_value = reinterpret_cast<uintptr_t>(cpu_base) + gpu_offset;
                    }
                }
                q->flags |= STREAM2_PRIM_PASS_MARK;
                q->placement_allocator = a;
            }
            continue;
        }
        if (allocator != nullptr && (cpu_handle != nullptr || gpu_handle != nullptr)) {
            allocator->free(cpu_handle, gpu_handle, p->name);
        }
        p->flags &= static_cast<uint8_t>(~STREAM2_PRIM_ALLOC_OWNER);
        if (result == STREAM2_ALLOC_WAITING) {
            c->flags |= STREAM2_WAITING_FOR_MEMORY | STREAM2_LOADING;
            free_pass(c, a);
            return STREAM2_ALLOC_WAITING;
        }
        if ((p->flags & STREAM2_PRIM_OPTIONAL) != 0) {
            c->prims[i] &= ~uintptr_t{1};
            // Every reference the container holds was added to the prim;
            // releases now pass it by, so all of them go here.
            for (int16_t k = 0; k < c->ref_count; ++k) {
                stream2_prim_drop_ref(p);
            }
            continue;
        }
        c->flags &= static_cast<uint16_t>(~STREAM2_LOADING);
        if (result == STREAM2_ALLOC_FAILED) {
            c->flags |= STREAM2_FAILED;
        }
        return result == STREAM2_ALLOC_FAILED ? STREAM2_ALLOC_FAILED : STREAM2_ALLOC_NOT_PLACED;
    }
    c->flags &= static_cast<uint16_t>(~STREAM2_WAITING_FOR_MEMORY);
    c->flags |= STREAM2_LOADING;
    return STREAM2_ALLOC_PLACED;
}

// Sizes a prim takes from its archive entry for this load.
void apply_archive_sizes(stream2_prim* p)
{
    char name[FILE_NAME_SIZE];
    uint64_t cpu = p->cpu_size;
    uint64_t gpu = p->gpu_size;
    bool changed = false;
    cfile_find_record found;
    if (stream2_prim_cpu_file_name(p, name, sizeof name) && cfile_find(&found, name) &&
        found.kind == CFILE_KIND_PACKFILE) {
        cpu = found.size;
        changed = true;
    }
    if (stream2_prim_gpu_file_name(p, name, sizeof name) && cfile_find(&found, name) &&
        found.kind == CFILE_KIND_PACKFILE) {
        gpu = found.size;
        changed = true;
    }
    if (changed) {
        stream2_prim_use_slot(p, cpu, gpu);
    }
}

int32_t stream2_container_allocate(stream2_container* c)
{
    for (int32_t i = 0; i < c->prim_count; ++i) {
        stream2_prim* const p = stream2_container_prim(c, i);
        if ((p->flags & STREAM2_PRIM_ARCHIVE_SIZES) != 0 && stream2_container_prim_enabled(c, i) && !placed(p) &&
            has_file_data(p)) {
            apply_archive_sizes(p);
        }
    }
    if ((c->flags & STREAM2_HAS_OVERRIDES) != 0 && (c->flags & STREAM2_ABORT) == 0) {
        for (int32_t i = 0; i < c->override_count; ++i) {
            stream2_prim* const p = c->overrides[i].prim;
            for (int32_t k = 0; k < c->prim_count; ++k) {
                if (stream2_container_prim(c, k) == p && stream2_container_prim_enabled(c, k) && !placed(p)) {
                    stream2_prim_use_slot(p, c->overrides[i].cpu_size, c->overrides[i].gpu_size);
                    break;
                }
            }
        }
    }
    const int32_t result = allocate_walk(c);
    for (int32_t i = 0; i < c->prim_count; ++i) {
        stream2_prim* const p = stream2_container_prim(c, i);
        if (stream2_container_prim_enabled(c, i) && !placed(p)) {
            stream2_prim_return_slot(p);
        }
        p->flags &= static_cast<uint8_t>(~STREAM2_PRIM_PASS_MARK);
    }
    return result;
}

// ---- reads ----

// The per-load pool holds the request slots, the file names they read and
// the scatter lists, all of which must outlive the requests.
struct load_block {
    char (*names)[FILE_NAME_SIZE];
    char* packed_name;
    uint64_t* sizes;
    void** destinations;
};

void free_requests(stream2_container* c)
{
    if (c->requests != nullptr) {
        const uint32_t slots = 2u * static_cast<uint32_t>(c->prim_count) + 1;
        for (uint32_t i = 0; i < slots; ++i) {
            if (c->requests[i] != nullptr) {
                io_request_cancel(c->requests[i]);
                // Waits for a read still running: its file name and
                // destination list live in the pool given back below.
                io_request_release(c->requests[i], 2);
                c->requests[i] = nullptr;
            }
        }
    }
    c->requests = nullptr;
    if (c->load_pool != nullptr) {
        if (virtual_pool_manager* const m = stream2_pool_manager()) {
            m->pool_manager_release_pool(c->load_pool);
        }
        c->load_pool = nullptr;
    }
}

bool submit(stream2_container* c, uint32_t slot, const file_request& request)
{
    c->requests[slot] = file_request_submit(&request, false);
    return c->requests[slot] != nullptr;
}

// A part is read into memory placed for the prim's current size. A stored
// size the allocation could not take on (every shared slot was in use)
// would run over it: the read is refused instead.
bool refuse_unplaced_size(const stream2_container* c, const stream2_prim* p)
{
    return stream2_refuse(c->name, "stored size of prim %s could not be placed (no shared size slot free)", p->name);
}

bool issue_packed(stream2_container* c, const load_block& b)
{
    const uint32_t n = static_cast<uint32_t>(c->prim_count);
    char* const name = b.packed_name;
    if (!cfile_is_content_name(c->name)) {
        return stream2_refuse(c->name, "packed container name leaves the content");
    }
    if (std::snprintf(name, PACKED_NAME_SIZE, "%s%s", c->name, STREAM2_PACKED_EXTENSION) >= int{PACKED_NAME_SIZE}) {
        return stream2_refuse(c->name, "packed container name too long for its data file name");
    }
    uint64_t length = 0;
    if (!cfile_find_size(&length, name)) {
        return stream2_refuse(c->name, "packed data %s not found", name);
    }
    if (c->packed_offset > length || c->packed_size > length - c->packed_offset) {
        return stream2_refuse(c->name, "packed data lies past the end of %s", name);
    }
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        stream2_prim* const p = stream2_container_prim(c, static_cast<int32_t>(i));
        if (!has_file_data(p)) {
            continue;
        }
        const stream2_override* const o = override_of(c, p);
        const bool wanted =
            stream2_container_prim_enabled(c, static_cast<int32_t>(i)) && (p->flags & STREAM2_PRIM_LOADED) == 0;
        const bool has_gpu = (p->flags & STREAM2_PRIM_HAS_GPU) != 0;
        bool cpu_own = false;
        bool gpu_own = false;
        if (wanted && (p->flags & STREAM2_PRIM_ARCHIVE_SIZES) != 0) {
            // Found in an archive: read by a request of its own.
            file_request r;
            char* const cpu_name = b.names[2 * i];
            cfile_find_record found;
            if (stream2_prim_cpu_file_name(p, cpu_name, FILE_NAME_SIZE) && cfile_find(&found, cpu_name) &&
                found.kind == CFILE_KIND_PACKFILE &&
                stream2_prim_cpu_request(p, &r, cpu_name, c->priority, c->io_class)) {
                cpu_own = submit(c, 2 * i, r);
                if (!cpu_own) {
                    return false;
                }
            }
            char* const gpu_name = b.names[2 * i + 1];
            if (stream2_prim_gpu_file_name(p, gpu_name, FILE_NAME_SIZE) && cfile_find(&found, gpu_name) &&
                found.kind == CFILE_KIND_PACKFILE &&
                stream2_prim_gpu_request(p, &r, gpu_name, c->priority, c->io_class)) {
                gpu_own = submit(c, 2 * i + 1, r);
                if (!gpu_own) {
                    return false;
                }
            }
        }
        b.sizes[count] = o != nullptr ? o->cpu_size : stream2_prim_own_cpu_size(p);
        b.destinations[count] = wanted && !cpu_own ? stream2_prim_cpu_address(p) : nullptr;
        if (b.destinations[count] != nullptr && b.sizes[count] != p->cpu_size) {
            return refuse_unplaced_size(c, p);
        }
        ++count;
        const uint64_t gpu_size = o != nullptr ? o->gpu_size : stream2_prim_own_gpu_size(p);
        if (has_gpu && stream2_prim_own_gpu_size(p) != 0) {
            b.sizes[count] = gpu_size;
            b.destinations[count] = wanted && !gpu_own ? stream2_prim_gpu_address(p) : nullptr;
            if (b.destinations[count] != nullptr && gpu_size != p->gpu_size) {
                return refuse_unplaced_size(c, p);
            }
            ++count;
        }
    }
    file_request r;
    file_request_init(&r);
    r.name = name;
    r.offset = c->packed_offset;
    r.size = c->packed_size;
    r.compressed = 1;
    r.destination_count = static_cast<uint16_t>(count);
    r.destination_sizes = b.sizes;
    r.destinations = b.destinations;
    r.priority = c->priority;
    r.priority_extra = c->io_class;
    return submit(c, 2 * n, r);
}

bool issue_loose(stream2_container* c, const load_block& b)
{
    for (int32_t i = 0; i < c->prim_count; ++i) {
        stream2_prim* const p = stream2_container_prim(c, i);
        if (!stream2_container_prim_enabled(c, i) || (p->flags & STREAM2_PRIM_LOADED) != 0 || !has_file_data(p)) {
            continue;
        }
        file_request r;
        if (!stream2_prim_cpu_request(p, &r, b.names[2 * i], c->priority, c->io_class) || !submit(c, 2 * i, r)) {
            return stream2_refuse(c->name, "read of prim %s could not be issued", p->name);
        }
        if ((p->flags & STREAM2_PRIM_HAS_GPU) != 0 && p->gpu_size != 0) {
            if (!stream2_prim_gpu_request(p, &r, b.names[2 * i + 1], c->priority, c->io_class) ||
                !submit(c, 2 * i + 1, r)) {
                return stream2_refuse(c->name, "read of the gpu part of prim %s could not be issued", p->name);
            }
        }
    }
    return true;
}

// Issues the reads of a placed container; false (nothing left pending) when
// a request cannot be made.
bool stream2_container_load(stream2_container* c)
{
    virtual_pool_manager* const m = stream2_pool_manager();
    const uint64_t n = static_cast<uint64_t>(c->prim_count);
    const uint64_t slots = 2 * n + 1;
    const bool packed = (c->flags & STREAM2_PACKED) != 0;
    const uint64_t bytes = slots * (sizeof(io_request*) + FILE_NAME_SIZE) + 2 * n * (sizeof(uint64_t) + sizeof(void*)) +
                           (packed ? PACKED_NAME_SIZE : 0) + 64;
    c->load_pool = m != nullptr ? m->pool_manager_get_pool(c->name, bytes) : nullptr;
    if (c->load_pool == nullptr || !c->load_pool->is_ready()) {
        free_requests(c);
        return false;
    }
    c->requests = static_cast<io_request**>(c->load_pool->alloc(slots * sizeof(io_request*), 8));
    load_block b{};
    b.names = static_cast<char(*)[FILE_NAME_SIZE]>(c->load_pool->alloc(slots * FILE_NAME_SIZE, 8));
    b.sizes = static_cast<uint64_t*>(c->load_pool->alloc((2 * n + 1) * sizeof(uint64_t), 8));
    b.destinations = static_cast<void**>(c->load_pool->alloc((2 * n + 1) * sizeof(void*), 8));
    b.packed_name = packed ? static_cast<char*>(c->load_pool->alloc(PACKED_NAME_SIZE, 8)) : nullptr;
    if (c->requests == nullptr || b.names == nullptr || b.sizes == nullptr || b.destinations == nullptr ||
        (packed && b.packed_name == nullptr)) {
        c->requests = nullptr;
        free_requests(c);
        return false;
    }
    std::memset(static_cast<void*>(c->requests), 0, slots * sizeof(io_request*));
    c->flags |= STREAM2_LOADING;
    const bool ok = packed ? issue_packed(c, b) : issue_loose(c, b);
    if (!ok) {
        free_requests(c);
    }
    return ok;
}

// The read status; a failed read's file name goes to `failed` when given.
int32_t read_status(const stream2_container* c, const char** failed = nullptr)
{
    if (c->requests == nullptr) {
        return READS_DONE;
    }
    bool pending = false;
    const uint32_t slots = 2u * static_cast<uint32_t>(c->prim_count) + 1;
    for (uint32_t i = 0; i < slots; ++i) {
        if (c->requests[i] == nullptr) {
            continue;
        }
        const int32_t s = io_request_status(c->requests[i]);
        if (s == IO_STATUS_QUEUED || s == IO_STATUS_READING) {
            pending = true;
        } else if (s != IO_STATUS_DONE) {
            if (failed != nullptr) {
                *failed = c->requests[i]->request.name;
            }
            return READS_FAILED;
        }
    }
    return pending ? READS_PENDING : READS_DONE;
}

bool reads_pending(const stream2_container* c)
{
    if (c->requests == nullptr) {
        return false;
    }
    const uint32_t slots = 2u * static_cast<uint32_t>(c->prim_count) + 1;
    for (uint32_t i = 0; i < slots; ++i) {
        if (c->requests[i] != nullptr) {
            const int32_t s = io_request_status(c->requests[i]);
            if (s == IO_STATUS_QUEUED || s == IO_STATUS_READING) {
                return true;
            }
        }
    }
    return false;
}

// ---- prim memory ----

void release_prim_memory(stream2_container* c, stream2_prim* p, bool after_load)
{
    const bool ungrouped = p->group == STREAM2_GROUP_NONE;
    // Right after a load a free-after-load prim that others may still use
    // keeps its memory; at unload the rule below decides alone, or the
    // memory of such a prim would never come back.
    if (after_load && type_has(p, STREAM2_PTYPE_FREE_AFTER_LOAD) && p->cpu_value != 0 &&
        (ungrouped || p->user_count > 1)) {
        return;
    }
    if (ungrouped && stream2_prim_refs(p) > 0 &&
        ((p->flags & STREAM2_PRIM_LOADED) != 0 || (c->flags & STREAM2_LOADING) == 0)) {
        return;
    }
    if ((p->flags & STREAM2_PRIM_LOADED) != 0) {
        stream2_prim_call_unload(p, c);
    }
    if ((p->flags & STREAM2_PRIM_ALLOC_OWNER) == 0 || !placed(p)) {
        return;
    }
    const uint8_t a = p->placement_allocator;
    if (!ungrouped) {
        for (int32_t k = 0; k < c->prim_count; ++k) {
            stream2_prim* const q = stream2_container_prim(c, k);
            if (q == p || q->group != p->group || q->placement_allocator != a ||
                (q->flags & STREAM2_PRIM_ALLOC_OWNER) != 0 || !placed(q)) {
                continue;
            }
            if ((q->flags & STREAM2_PRIM_LOADED) != 0) {
                stream2_prim_call_unload(q, c);
            }
            stream2_prim_clear_placement(q);
        }
    }
    if (stream2_allocator* const allocator = stream2_allocator_from_index(a)) {
        allocator->free(reinterpret_cast<void*>(p->cpu_value),
                        stream2_prim_gpu_in_gpu_block(p) ? reinterpret_cast<void*>(p->gpu_value) : nullptr, p->name);
    }
    stream2_prim_clear_placement(p);
    p->flags &= static_cast<uint8_t>(~STREAM2_PRIM_ALLOC_OWNER);
}

// ---- post-load ----

int32_t stream2_container_post_load(stream2_container* c)
{
    if ((c->flags & STREAM2_LOADED) != 0) {
        return POST_DONE;
    }
    const uint64_t start = now_us();
    const bool sliced = c->type != nullptr && (c->type->flags & STREAM2_CTYPE_TIME_SLICED) != 0;
    for (int32_t i = static_cast<int32_t>(c->next_prim); i < c->prim_count; ++i) {
        stream2_prim* const p = stream2_container_prim(c, i);
        if (stream2_container_prim_enabled(c, i) && (p->flags & STREAM2_PRIM_LOADED) == 0) {
            if (!stream2_prim_call_load(p, c)) {
                return POST_ERROR;
            }
            stream2_allocator* const allocator = stream2_allocator_from_index(p->placement_allocator);
            if ((p->flags & STREAM2_PRIM_ALLOC_OWNER) != 0 && allocator != nullptr) {
                allocator->on_loaded(reinterpret_cast<void*>(p->cpu_value),
                                     stream2_prim_gpu_in_gpu_block(p) ? reinterpret_cast<void*>(p->gpu_value) : nullptr,
                                     p->name);
            }
            if (type_has(p, STREAM2_PTYPE_DISCARD_GPU) && p->gpu_value != 0) {
                // The mip-streaming allocator (index 30) is meant to take the
                // part back through a discard of its own; until it exists
                // every allocator frees the gpu part alone, which it can only
                // do for a part in the gpu block (one in the cpu block stays
                // until the unload).
                if (allocator != nullptr && (p->flags & STREAM2_PRIM_ALLOC_OWNER) != 0 &&
                    stream2_prim_gpu_in_gpu_block(p)) {
                    allocator->free(nullptr, reinterpret_cast<void*>(p->gpu_value), p->name);
                }
                p->gpu_value = 0;
            }
        }
        if (sliced && i % 10 == 0 && now_us() - start >= c->type->time_budget_us) {
            c->next_prim = static_cast<uint32_t>(i + 1);
            if (i + 1 < c->prim_count) {
                return POST_TIME_UP;
            }
        }
    }
    c->flags |= STREAM2_LOADED;
    if (c->type != nullptr && c->type->load != nullptr && !c->type->load(c)) {
        c->flags &= static_cast<uint16_t>(~STREAM2_LOADED);
        return POST_ERROR;
    }
    if ((c->flags & STREAM2_HOLD) == 0) {
        stream2_container_free_after_load(c);
    }
    return POST_DONE;
}

void fail(stream2_container* c)
{
    c->flags |= STREAM2_FAILED;
    c->flags &= static_cast<uint16_t>(~(STREAM2_LOADING | STREAM2_CALLBACK_PHASE | STREAM2_WAITING_FOR_MEMORY));
}

// A stub still at the head when its turn comes was not defined by its owner
// file: it fails and leaves the queue.
void fail_stub(stream2_container* c)
{
    stream2_refuse(c->name, "no definition: its owner file %s did not define it",
                   c->owner_name != nullptr ? c->owner_name : "(none)");
    c->flags |= STREAM2_FAILED;
    stream2_dequeue(c);
}

int32_t stream2_container_continue(stream2_container* c)
{
    if ((c->flags & STREAM2_WAITING_FOR_MEMORY) != 0) {
        const int32_t r = stream2_container_allocate(c);
        if (r == STREAM2_ALLOC_WAITING) {
            return STEP_BUSY;
        }
        if (r != STREAM2_ALLOC_PLACED || !stream2_container_load(c)) {
            fail(c);
            return STEP_DONE;
        }
        return STEP_BUSY;
    }
    if ((c->flags & STREAM2_CALLBACK_PHASE) == 0) {
        const char* failed = nullptr;
        const int32_t s = read_status(c, &failed);
        if (s == READS_PENDING) {
            return STEP_BUSY;
        }
        if (s == READS_FAILED) {
            // Said before the requests go: the name lives in their pool.
            stream2_refuse(c->name, "read of %s failed", failed != nullptr ? failed : "its data");
        }
        free_requests(c);
        if (s == READS_FAILED) {
            fail(c);
            return STEP_DONE;
        }
        c->next_prim = 0;
    }
    const int32_t r = stream2_container_post_load(c);
    if (r == POST_TIME_UP) {
        c->flags |= STREAM2_CALLBACK_PHASE;
        return STEP_BUSY;
    }
    if (r == POST_ERROR) {
        fail(c);
        return STEP_DONE;
    }
    c->flags &= static_cast<uint16_t>(~(STREAM2_CALLBACK_PHASE | STREAM2_LOADING));
    return STEP_DONE;
}

int32_t stream2_container_abort_step(stream2_container* c)
{
    bool finish = false;
    if ((c->flags & (STREAM2_WAITING_FOR_MEMORY | STREAM2_CALLBACK_PHASE)) != 0) {
        if ((c->flags & STREAM2_RESTART) != 0) {
            c->flags &= static_cast<uint16_t>(~(STREAM2_ABORT | STREAM2_RESTART));
            return STEP_BUSY;
        }
        finish = true;
    } else {
        if (reads_pending(c)) {
            return STEP_BUSY;
        }
        free_requests(c);
        if ((c->flags & STREAM2_RESTART) != 0) {
            c->flags &= static_cast<uint16_t>(~(STREAM2_ABORT | STREAM2_RESTART));
            if (!stream2_container_load(c)) {
                fail(c);
            }
            return STEP_BUSY;
        }
        finish = true;
    }
    if (finish) {
        stream2_container_drop_reference(c);
        c->flags &= static_cast<uint16_t>(~STREAM2_ABORT);
    }
    return STEP_DONE;
}

void stream2_container_unload(stream2_container* c)
{
    if ((c->flags & (STREAM2_LOADED | STREAM2_FAILED)) == STREAM2_LOADED && c->type != nullptr &&
        c->type->unload != nullptr) {
        c->type->unload(c);
    }
    for (int32_t i = 0; i < c->prim_count; ++i) {
        if (stream2_container_prim_enabled(c, i)) {
            release_prim_memory(c, stream2_container_prim(c, i), false);
        }
    }
    c->requests = nullptr;
    c->next_prim = 0;
    c->flags &= static_cast<uint16_t>(
        ~(STREAM2_CALLBACK_PHASE | STREAM2_FAILED | STREAM2_LOADED | STREAM2_LOADING | STREAM2_WAITING_FOR_MEMORY));
    if ((c->flags & STREAM2_TEMPORARY) != 0 && stream2_container_is_idle(c) && c->user_data != nullptr &&
        c->user_data_size == sizeof(void*)) {
        void* block = nullptr;
        std::memcpy(&block, c->user_data, sizeof block);
        if (block != nullptr && g_dynamic_pool.owns(block)) {
            stream2_container_destroy(c);
            static_cast<mempool*>(block)->~mempool();
            g_dynamic_pool.free(block);
        }
    }
}

// ---- owner files ----

bool stream2_owner_file_load(stream2_container* owner)
{
    if (owner->prim_count != 2) {
        return false;
    }
    stream2_prim* const asm_prim = stream2_container_prim(owner, 0);
    stream2_prim* const buffer = stream2_container_prim(owner, 1);
    if (asm_prim->prim_type != STREAM2_DESTUB_PRIM || buffer->prim_type != STREAM2_DESTUB_PRIM_BUF) {
        return false;
    }
    void* const data = stream2_prim_cpu_address(asm_prim);
    void* const records = stream2_prim_cpu_address(buffer);
    virtual_pool_manager* const m = stream2_pool_manager();
    if (data == nullptr || records == nullptr || m == nullptr) {
        return false;
    }
    cfile_handle* const file = cfile_open_memory(data, asm_prim->cpu_size, "rb", 0, owner->name);
    if (file == nullptr) {
        return false;
    }
    // The stubs' prim lists and records are built in the buffer prim's
    // memory and stay there while the owner is loaded; the pool object
    // itself is only needed while they are built.
    mempool destub_pool(records, buffer->cpu_size, "destub container pool", 4, 0);
    virtual_mempool* const temp = m->pool_manager_get_pool("stream2_request tmp", OWNER_TEMP_POOL_SIZE);
    bool ok = false;
    if (temp != nullptr) {
        stream2_definition_source source;
        source.file = file;
        source.path = owner->name;
        source.record_allocator = &destub_pool;
        source.temp_allocator = temp;
        source.required = 1;
        ok = stream2_container_load_definition(&source);
        m->pool_manager_release_pool(temp);
    }
    cfile_close(file);
    // What the pool handed out now belongs to the stubs; the rest of the
    // buffer is unused memory of its allocator.
    destub_pool.top = destub_pool.size;
    return ok;
}

struct restub_context {
    const char* owner;
};

void restub_one(stream2_container* c, void* context)
{
    const char* const owner = static_cast<restub_context*>(context)->owner;
    if (c->owner_name == nullptr || !string_equal_nocase(c->owner_name, owner) || !stream2_container_is_idle(c) ||
        (c->flags & STREAM2_STUB) != 0) {
        return;
    }
    stream2_container_drop_prims(c);
    c->flags |= STREAM2_STUB;
    c->flags &= static_cast<uint16_t>(~STREAM2_PACKED);
    c->packed_offset = 0;
    c->packed_size = 0;
    c->requests = nullptr;
    c->load_pool = nullptr;
    c->user_data = nullptr;
    c->user_data_size = 0;
}

void stream2_owner_file_unload(stream2_container* owner)
{
    restub_context context{owner->name};
    stream2_container_for_each(restub_one, &context);
}

stream2_container* create_owner(stream2_container* stub)
{
    const char* const owner_name = stub->owner_name;
    virtual_pool_manager* const m = stream2_pool_manager();
    if (!cfile_is_content_name(owner_name) || m == nullptr || stub->type == nullptr) {
        return nullptr;
    }
    void* const block = g_dynamic_pool.alloc(OWNER_BLOCK_SIZE, 16);
    if (block == nullptr) {
        stream2_report_error("Out of owner-file records while requesting (%s)\n", stub->name);
        return nullptr;
    }
    const uint64_t head = round_up(sizeof(mempool), 16);
    auto* const records =
        new (block) mempool(static_cast<uint8_t*>(block) + head, OWNER_BLOCK_SIZE - head, "tmp", 8, 0);
    virtual_mempool* const temp = m->pool_manager_get_pool("stream2_request tmp", OWNER_TEMP_POOL_SIZE);
    stream2_container* owner = nullptr;
    if (temp != nullptr && stream2_container_begin(owner_name, records, temp, STREAM2_DESTUB_CONTAINER, false, true,
                                                   nullptr, STREAM2_UNKNOWN_PRIM_COUNT)) {
        stream2_container_add_file(owner_name, nullptr, STREAM2_DESTUB_PRIM, STREAM2_DESTUB_ALLOCATOR, 0, 0, 0, nullptr,
                                   stub->name);
        char buffer_name[96];
        std::snprintf(buffer_name, sizeof buffer_name, "%s_buf", owner_name);
        stream2_prim_record record{};
        if (stream2_allocator* const a = stream2_allocator_from_index(stub->type->prepackaged_allocator_index)) {
            uint64_t gpu = 0;
            a->largest_alloc(&record.cpu_size, &gpu);
        }
        stream2_container_add_file(buffer_name, nullptr, STREAM2_DESTUB_PRIM_BUF,
                                   stub->type->prepackaged_allocator_index, 1, 0, 0, &record, stub->name);
        void* const address = block;
        owner = stream2_container_end(false, &address, sizeof address);
    }
    if (temp != nullptr) {
        m->pool_manager_release_pool(temp);
    }
    if (owner == nullptr) {
        records->~mempool();
        g_dynamic_pool.free(block);
        return nullptr;
    }
    owner->priority = stub->priority;
    owner->flags |= STREAM2_TEMPORARY;
    return owner;
}

}  // namespace

// ---- the queue ----

void stream2_enqueue(stream2_container* c)
{
    if (c == nullptr) {
        publish_head_priority();
        return;
    }
    if ((c->flags & STREAM2_REFERENCE_ONLY) != 0) {
        if ((c->flags & STREAM2_QUEUED) == 0) {
            queue_ring_push_back(&g_reference_head, c);
            g_reference_head = c;
            c->flags |= STREAM2_QUEUED;
        }
        return;
    }
    // The head is already first: taking it out to insert it again would put
    // it behind the container that follows it, so a raised priority would
    // send it back.
    if ((c->flags & STREAM2_QUEUED) != 0 && c == g_load_head) {
        publish_head_priority();
        return;
    }
    if ((c->flags & STREAM2_QUEUED) != 0) {
        stream2_dequeue(c);
    }
    if (g_load_head == nullptr) {
        queue_ring_push_back(&g_load_head, c);
    } else {
        // From the tail: after the last container of at least this priority,
        // and never in front of the head, which is being worked on.
        stream2_container* at = g_load_head->prev;
        while (at != g_load_head && at->priority < c->priority) {
            at = at->prev;
        }
        ring_insert_after(at, c);
    }
    ++g_load_count;
    c->flags |= STREAM2_QUEUED;
    publish_head_priority();
}

void stream2_dequeue(stream2_container* c)
{
    if ((c->flags & STREAM2_QUEUED) == 0) {
        return;
    }
    if ((c->flags & STREAM2_REFERENCE_ONLY) != 0) {
        ring_unlink(&g_reference_head, c);
    } else {
        ring_unlink(&g_load_head, c);
        --g_load_count;
    }
    c->flags &= static_cast<uint16_t>(~STREAM2_QUEUED);
    publish_head_priority();
}

void stream2_unload_list_add(stream2_container* c)
{
    if ((c->flags & STREAM2_UNLOAD_PENDING) == 0) {
        queue_ring_push_back(&g_unload_head, c);
        c->flags |= STREAM2_UNLOAD_PENDING;
    }
}

void stream2_unload_list_remove(stream2_container* c)
{
    if ((c->flags & STREAM2_UNLOAD_PENDING) != 0) {
        ring_unlink(&g_unload_head, c);
        c->flags &= static_cast<uint16_t>(~STREAM2_UNLOAD_PENDING);
    }
}

void stream2_container_abort(stream2_container* c)
{
    if ((c->flags & STREAM2_RESTART) != 0) {
        c->flags &= static_cast<uint16_t>(~STREAM2_RESTART);
        return;
    }
    if ((c->flags & STREAM2_ABORT) != 0) {
        return;
    }
    c->flags |= STREAM2_ABORT;
    if ((c->flags & STREAM2_CALLBACK_PHASE) == 0 && c->requests != nullptr) {
        const uint32_t slots = 2u * static_cast<uint32_t>(c->prim_count) + 1;
        for (uint32_t i = 0; i < slots; ++i) {
            io_request_cancel(c->requests[i]);
        }
    }
}

void stream2_container_free_after_load(stream2_container* c)
{
    for (int32_t i = 0; i < c->prim_count; ++i) {
        stream2_prim* const p = stream2_container_prim(c, i);
        if (stream2_container_prim_enabled(c, i) && type_has(p, STREAM2_PTYPE_FREE_AFTER_LOAD)) {
            release_prim_memory(c, p, true);
        }
    }
}

bool stream2_owner_request(stream2_container* c)
{
    stream2_container* owner = stream2_container_find(c->owner_name);
    if (owner == nullptr) {
        owner = create_owner(c);
    }
    return owner != nullptr && stream2_container_request(owner);
}

bool stream2_owner_release(stream2_container* c)
{
    stream2_container* const owner = stream2_container_find(c->owner_name);
    if (owner == nullptr || owner == c) {
        return false;
    }
    stream2_container_release(owner);
    return true;
}

bool stream2_process_queue(bool with_reference_only, bool stop_after_one_unload)
{
    if (!stream2_is_main_thread()) {
        return true;
    }
    while (g_unload_head != nullptr) {
        stream2_container* const c = g_unload_head;
        stream2_unload_list_remove(c);
        const bool stop =
            stop_after_one_unload && c->type != nullptr && (c->type->flags & STREAM2_CTYPE_ONE_UNLOAD_PASS) != 0;
        stream2_container_unload(c);
        if (stop) {
            return true;
        }
    }
    if (!g_head_guard) {
        g_head_guard = true;
        bool end = false;
        if (stream2_container* const head = g_load_head) {
            if ((head->flags & STREAM2_STUB) != 0) {
                fail_stub(head);
            } else if ((head->flags & STREAM2_ABORT) != 0) {
                if (stream2_container_abort_step(head) == STEP_BUSY) {
                    end = true;
                } else {
                    stream2_dequeue(head);
                    const bool owner_did = head->owner_name != nullptr && stream2_owner_release(head);
                    stream2_container_unload(head);
                    end = owner_did;
                }
            } else if ((head->flags & STREAM2_LOADING) != 0) {
                if (stream2_container_continue(head) == STEP_BUSY) {
                    end = true;
                } else {
                    stream2_dequeue(head);
                }
            }
        }
        while (!end) {
            stream2_container* const head = g_load_head;
            if (head == nullptr) {
                io_threads_wake();
                break;
            }
            if ((head->flags & STREAM2_STUB) != 0) {
                fail_stub(head);
                continue;
            }
            const int32_t r = stream2_container_allocate(head);
            if (r == STREAM2_ALLOC_WAITING) {
                break;
            }
            if (r == STREAM2_ALLOC_PLACED) {
                if (stream2_container_load(head)) {
                    break;
                }
                fail(head);
            }
            stream2_dequeue(head);
        }
        g_head_guard = false;
    }
    const bool waiting = g_load_head != nullptr && (g_load_head->flags & STREAM2_WAITING_FOR_MEMORY) != 0;
    if (waiting && !g_told_waiting) {
        g_told_waiting = true;
        if (g_memory_wait_hook != nullptr) {
            g_memory_wait_hook(true);
        }
    } else if (!waiting && g_told_waiting) {
        g_told_waiting = false;
        if (g_memory_wait_hook != nullptr) {
            g_memory_wait_hook(false);
        }
    }
    if (with_reference_only && g_reference_head != nullptr) {
        stream2_container* c = g_reference_head;
        do {
            stream2_container* const next = c->next;
            const bool last = next == g_reference_head;
            bool ready = true;
            for (int32_t i = 0; i < c->prim_count && ready; ++i) {
                ready = !stream2_container_prim_enabled(c, i) ||
                        (stream2_container_prim(c, i)->flags & STREAM2_PRIM_LOADED) != 0;
            }
            if (ready) {
                c->next_prim = 0;
                if (stream2_container_post_load(c) == POST_ERROR) {
                    c->flags |= STREAM2_FAILED;
                }
                stream2_dequeue(c);
            }
            if (last || g_reference_head == nullptr) {
                break;
            }
            c = next;
        } while (true);
    }
    return g_load_head != nullptr || (with_reference_only && g_reference_head != nullptr);
}

bool stream2_reads_pending()
{
    return stream2_is_main_thread() && g_load_head != nullptr && reads_pending(g_load_head);
}

bool stream2_is_busy()
{
    return !stream2_is_main_thread() || g_load_head != nullptr;
}

uint32_t stream2_queue_length()
{
    return g_load_count;
}

bool stream2_is_waiting_for_memory()
{
    return g_load_head != nullptr && (g_load_head->flags & STREAM2_WAITING_FOR_MEMORY) != 0;
}

int32_t stream2_get_queue_priority()
{
    return g_head_priority.load();
}

void stream2_set_memory_wait_hook(void (*hook)(bool waiting))
{
    g_memory_wait_hook = hook;
}

void stream2_set_clock(uint64_t (*microseconds)())
{
    g_clock = microseconds;
}

bool stream2_queue_init()
{
    g_load_head = nullptr;
    g_reference_head = nullptr;
    g_unload_head = nullptr;
    g_load_count = 0;
    g_head_guard = false;
    g_told_waiting = false;
    publish_head_priority();
    io_set_stream_head_priority(&stream2_get_queue_priority);

    v_allocator* const permanent = stream2_permanent_allocator();
    virtual_pool_manager* const m = stream2_pool_manager();
    if (g_destub_pool != nullptr && g_destub_manager == m && m != nullptr) {
        m->pool_manager_release_pool(g_destub_pool);
    }
    g_destub_pool =
        m != nullptr ? m->pool_manager_get_pool("stream2 dynamic container allocator", DESTUB_POOL_SIZE) : nullptr;
    g_destub_manager = m;
    bool ok = permanent != nullptr && g_destub_pool != nullptr;
    if (ok) {
        stream2_allocator_desc desc;
        stream2_allocator_desc_init(&desc);
        desc.index = STREAM2_DESTUB_ALLOCATOR;
        desc.name = "GSA_DESTUB_ALLOCATOR";
        desc.source_allocator = permanent;
        ok = stream2_virtual_allocator_setup(&g_destub_allocator, &desc, g_destub_pool) &&
             stream2_allocator_register(&g_destub_allocator, &desc) != nullptr;
    }

    stream2_prim_type_desc asm_prim;
    asm_prim.id = STREAM2_DESTUB_PRIM;
    asm_prim.name = "GSP_DESTUB_PRIM";
    asm_prim.cpu_extension[0] = ".asm_pc";
    asm_prim.flags = STREAM2_PTYPE_FREE_AFTER_LOAD;
    stream2_prim_type_desc buffer_prim;
    buffer_prim.id = STREAM2_DESTUB_PRIM_BUF;
    buffer_prim.name = "GSP_DESTUB_PRIM_BUF";
    buffer_prim.cpu_alignment = 4;
    buffer_prim.gpu_alignment = 4;
    buffer_prim.flags = STREAM2_PTYPE_NO_FILE_DATA;
    stream2_container_type_desc owner_type;
    owner_type.id = STREAM2_DESTUB_CONTAINER;
    owner_type.name = "GSC_DESTUB_CONTAINER";
    owner_type.load = stream2_owner_file_load;
    owner_type.unload = stream2_owner_file_unload;
    owner_type.default_allocator = STREAM2_DESTUB_ALLOCATOR;
    ok = stream2_prim_type_register(&asm_prim, permanent) && ok;
    ok = stream2_prim_type_register(&buffer_prim, permanent) && ok;
    ok = stream2_container_type_register(&owner_type, permanent) && ok;

    // As with the shared prim pool: an earlier block may be gone.
    g_dynamic_pool.base = nullptr;
    g_dynamic_pool.size = 0;
    g_dynamic_pool.~page_mempool();
    new (&g_dynamic_pool) page_mempool();
    void* const block = permanent != nullptr ? permanent->alloc(DYNAMIC_POOL_SIZE, 16) : nullptr;
    if (block != nullptr) {
        page_mempool_init(&g_dynamic_pool, block, DYNAMIC_POOL_SIZE, DYNAMIC_PAGE_SIZE, "stream2 dynamic container pp",
                          16, 0);
    }
    return ok && block != nullptr;
}
