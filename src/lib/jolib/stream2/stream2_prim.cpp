#include "lib/jolib/stream2/stream2_prim.h"

#include <cstring>
#include <new>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/io_async.h"
#include "lib/jolib/stream2/stream2_allocator.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/stream2/stream2_types.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/hash/dynamic_hash_table.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/jolib/util/strings/string_pool.h"

namespace {

using prim_table = dynamic_hash_table_basic<uint64_t, stream2_prim*, uint64_hash, uint16_t>;

// File names are built in 64 characters when loading, 256 when a prim is made.
constexpr uint32_t CREATE_NAME_SIZE = 256;
constexpr uint64_t SHARED_POOL_EXTRA = 8u << 20;

prim_table g_by_name;       // (crc(name) << 32) | effective allocator -> shared prim
prim_table g_by_container;  // (crc(name) << 32) | low bits of the container -> prim
page_mempool g_shared_pool;

struct slot_entry {
    uint64_t cpu;
    uint64_t gpu;
    uint16_t prev;
    uint16_t next;
};
slot_entry* g_slots = nullptr;
uint16_t g_free_head = STREAM2_PRIM_SLOT_NONE;
uint16_t g_used_head = STREAM2_PRIM_SLOT_NONE;

// Circular lists of slots with 16-bit links.
void slot_unlink(uint16_t* head, uint16_t i)
{
    slot_entry& s = g_slots[i];
    if (s.next == i) {
        *head = STREAM2_PRIM_SLOT_NONE;
    } else {
        g_slots[s.prev].next = s.next;
        g_slots[s.next].prev = s.prev;
        if (*head == i) {
            *head = s.next;
        }
    }
    s.next = s.prev = i;
}

void slot_push_back(uint16_t* head, uint16_t i)
{
    slot_entry& s = g_slots[i];
    if (*head == STREAM2_PRIM_SLOT_NONE) {
        s.next = s.prev = i;
        *head = i;
        return;
    }
    slot_entry& h = g_slots[*head];
    s.next = *head;
    s.prev = h.prev;
    g_slots[h.prev].next = i;
    h.prev = i;
}

bool init_table(prim_table* table, v_allocator* source, uint32_t slots)
{
    table->init(0, nullptr, nullptr, nullptr, nullptr);
    table->initialised = false;
    if (source == nullptr || slots == 0 || slots >= prim_table::none) {
        return false;
    }
    auto* keys = static_cast<uint64_t*>(source->alloc(uint64_t{slots} * sizeof(uint64_t), 8));
    auto* links = static_cast<uint16_t*>(source->alloc(uint64_t{slots} * sizeof(uint16_t), 2));
    auto* heads = static_cast<uint16_t*>(source->alloc(uint64_t{slots} * sizeof(uint16_t), 2));
    auto* data = static_cast<stream2_prim**>(source->alloc(uint64_t{slots} * sizeof(stream2_prim*), 8));
    if (keys == nullptr || links == nullptr || heads == nullptr || data == nullptr) {
        return false;
    }
    table->init(slots, keys, links, heads, data);
    return true;
}

uint64_t name_key(const char* name, uint32_t low)
{
    return (uint64_t{checksum_stri_value(name)} << 32) | low;
}

uint32_t container_bits(const stream2_container* container)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(container));
}

const stream2_prim_type* type_of(const stream2_prim* prim)
{
    return stream2_prim_type_get(prim->prim_type);
}

uint8_t prim_default_allocator_of(const stream2_container* container)
{
    return container != nullptr && container->type != nullptr ? container->type->default_allocator_index : 0;
}

int32_t variant_index(const stream2_prim* prim)
{
    return stream2_prim_variant(prim) == 1 ? 1 : 0;
}

bool copy_name(char* dest, uint32_t size, const char* name)
{
    const size_t n = std::strlen(name);
    if (n >= size) {
        return false;
    }
    std::memcpy(dest, name, n + 1);
    return true;
}

bool file_name(const stream2_prim* prim, char* dest, uint32_t size, bool gpu)
{
    if (dest == nullptr || size == 0) {
        return false;
    }
    dest[0] = '\0';
    const stream2_prim_type* const t = type_of(prim);
    const int32_t v = variant_index(prim);
    if (gpu) {
        if ((prim->flags & STREAM2_PRIM_HAS_GPU) == 0 || t == nullptr || t->gpu_extension[v] == nullptr) {
            return false;
        }
        return path_set_extension(dest, size, prim->name, t->gpu_extension[v]);
    }
    if ((prim->flags & STREAM2_PRIM_HAS_GPU) != 0 && t != nullptr && t->cpu_extension[v] != nullptr) {
        return path_set_extension(dest, size, prim->name, t->cpu_extension[v]);
    }
    return copy_name(dest, size, prim->name);
}

// Case-insensitive over at most 64 characters.
bool extensions_equal(const char* a, const char* b)
{
    for (int i = 0; i < 64; ++i) {
        if (hash_fold_byte(static_cast<uint8_t>(a[i])) != hash_fold_byte(static_cast<uint8_t>(b[i]))) {
            return false;
        }
        if (a[i] == '\0') {
            return true;
        }
    }
    return true;
}

void shared_free(stream2_prim* prim)
{
    g_shared_pool.free(const_cast<char*>(prim->name));
    g_shared_pool.free(prim);
}

// A read request for one part; the gpu one is refused when the prim has no
// gpu data.
bool part_request(const stream2_prim* prim, file_request* request, char* name_buffer, uint16_t priority,
                  uint16_t io_class, bool gpu)
{
    const uint64_t size = gpu ? prim->gpu_size : prim->cpu_size;
    if ((gpu && size == 0) || !file_name(prim, name_buffer, 64, gpu)) {
        return false;
    }
    file_request_init(request);
    request->name = name_buffer;
    request->offset = 0;
    request->size = size;
    request->destination = gpu ? stream2_prim_gpu_address(prim) : stream2_prim_cpu_address(prim);
    request->priority = priority;
    request->priority_extra = io_class;
    return true;
}

}  // namespace

const char* stream2_store_name(const char* name, v_allocator* allocator, string_pool* strings)
{
    if (strings != nullptr) {
        return strings->find_or_add(name);
    }
    const size_t n = std::strlen(name);
    char* const copy = allocator != nullptr ? static_cast<char*>(allocator->alloc(n + 1, 1)) : nullptr;
    if (copy != nullptr) {
        std::memcpy(copy, name, n + 1);
    }
    return copy;
}

bool stream2_prims_init(v_allocator* permanent, uint32_t name_slots, uint32_t container_slots)
{
    // Both tables are set up (or emptied) whatever happens to the first.
    const bool by_name = init_table(&g_by_name, permanent, name_slots);
    const bool by_container = init_table(&g_by_container, permanent, container_slots);
    const bool tables = by_name && by_container;
    // A pool of an earlier start-up is forgotten, not emptied: its block
    // belonged to that start-up's permanent allocator and may be gone.
    g_shared_pool.base = nullptr;
    g_shared_pool.size = 0;
    g_shared_pool.~page_mempool();
    new (&g_shared_pool) page_mempool();
    const uint64_t pool_bytes = uint64_t{name_slots} * 128 + SHARED_POOL_EXTRA;
    void* const block = permanent != nullptr ? permanent->alloc(pool_bytes, 64) : nullptr;
    if (block != nullptr) {
        page_mempool_init(&g_shared_pool, block, pool_bytes, 64, "stream2 shared prim pp", 8, 0);
    }
    g_slots = permanent != nullptr
                  ? static_cast<slot_entry*>(permanent->alloc(sizeof(slot_entry) * STREAM2_PRIM_SLOT_COUNT, 8))
                  : nullptr;
    g_free_head = STREAM2_PRIM_SLOT_NONE;
    g_used_head = STREAM2_PRIM_SLOT_NONE;
    if (g_slots != nullptr) {
        for (uint16_t i = 0; i < STREAM2_PRIM_SLOT_COUNT; ++i) {
            g_slots[i] = slot_entry{0, 0, i, i};
            slot_push_back(&g_free_head, i);
        }
    }
    // Without its tables, pool or slots no prim can ever be made: say so
    // rather than fail every definition later.
    return tables && block != nullptr && g_slots != nullptr;
}

stream2_prim* stream2_prim_create(const char* name, const char*, uint8_t prim_type, uint8_t allocator,
                                  uint8_t default_allocator, uint8_t group, v_allocator* prim_allocator,
                                  const stream2_prim_record* record, string_pool* strings, stream2_container* container,
                                  const char* owner_text)
{
    if (name == nullptr || std::strlen(name) >= CREATE_NAME_SIZE) {
        return nullptr;
    }
    const uint8_t d = allocator != 0 ? allocator : default_allocator;
    const bool shareable = group == STREAM2_GROUP_NONE;
    if (shareable) {
        if (stream2_prim** found = g_by_name.find_data(name_key(name, d))) {
            g_by_container.add(name_key(name, container_bits(container)), *found);
            return *found;
        }
    }
    stream2_prim* prim = nullptr;
    const char* stored = nullptr;
    if (shareable) {
        prim = static_cast<stream2_prim*>(g_shared_pool.alloc(sizeof(stream2_prim), alignof(stream2_prim)));
        stored = prim != nullptr ? stream2_store_name(name, &g_shared_pool, nullptr) : nullptr;
        if (stored == nullptr && prim != nullptr) {
            g_shared_pool.free(prim);
            prim = nullptr;
        }
    } else if (prim_allocator != nullptr) {
        prim = static_cast<stream2_prim*>(prim_allocator->alloc(sizeof(stream2_prim), alignof(stream2_prim)));
        stored = prim != nullptr ? stream2_store_name(name, prim_allocator, strings) : nullptr;
    }
    if (prim == nullptr || stored == nullptr) {
        return nullptr;
    }
    std::memset(static_cast<void*>(prim), 0, sizeof *prim);
    prim->name = stored;
    prim->prim_type = prim_type;
    prim->allocator = allocator;
    prim->group = group;
    prim->slot = STREAM2_PRIM_SLOT_NONE;

    if (record != nullptr) {
        if (record->flags != 0) {
            prim->flags = static_cast<uint8_t>(
                record->flags & ~(STREAM2_PRIM_REMOVED | STREAM2_PRIM_TEMP_SIZES | STREAM2_PRIM_ARCHIVE_SIZES));
        }
        prim->refs_variant = static_cast<uint16_t>(record->variant & 3);
        prim->cpu_size = record->cpu_size;
        prim->gpu_size = record->gpu_size;
    } else {
        const stream2_prim_type* const t = stream2_prim_type_get(prim_type);
        const char* const ext = path_get_extension(name);
        for (uint16_t v = 0; t != nullptr && v < 2; ++v) {
            if (t->gpu_extension[v] != nullptr && t->cpu_extension[v] != nullptr && ext != nullptr &&
                extensions_equal(t->cpu_extension[v], ext)) {
                prim->refs_variant = v;
                prim->flags |= STREAM2_PRIM_HAS_GPU;
                break;
            }
        }
        bool found = false;
        char cpu_name[CREATE_NAME_SIZE];
        char gpu_name[CREATE_NAME_SIZE];
        const char* missing = name;
        if ((prim->flags & STREAM2_PRIM_HAS_GPU) != 0) {
            found = file_name(prim, cpu_name, sizeof cpu_name, false) &&
                    file_name(prim, gpu_name, sizeof gpu_name, true) && cfile_find_size(&prim->cpu_size, cpu_name);
            missing = cpu_name;
            if (found && !cfile_find_size(&prim->gpu_size, gpu_name)) {
                found = false;
                missing = gpu_name;
            }
        } else {
            found = cfile_find_size(&prim->cpu_size, name);
            prim->gpu_size = 0;
        }
        if (!found) {
            debug_warning(false, "always_on",
                          "Could not find (%s) referenced by (%s). It may not have been checked in, or the "
                          "filename may be too long",
                          missing, owner_text != nullptr ? owner_text : "");
            if (shareable) {
                shared_free(prim);
            }
            return nullptr;
        }
    }
    if (shareable) {
        g_by_name.add(name_key(name, d), prim);
        g_by_container.add(name_key(name, container_bits(container)), prim);
    }
    return prim;
}

stream2_prim* stream2_prim_find(const char* name, const stream2_container* container)
{
    if (name == nullptr) {
        return nullptr;
    }
    stream2_prim** const found = g_by_container.find_data(name_key(name, container_bits(container)));
    return found != nullptr ? *found : nullptr;
}

void stream2_prim_release(stream2_prim* prim, stream2_container* container)
{
    if (prim == nullptr) {
        return;
    }
    const uint64_t by_container = name_key(prim->name, container_bits(container));
    if (stream2_prim** found = g_by_container.find_data(by_container); found != nullptr && *found == prim) {
        g_by_container.remove(by_container);
    }
    if (stream2_prim_refs(prim) != 0 || prim->user_count != 0 || prim->group != STREAM2_GROUP_NONE) {
        return;
    }
    uint64_t by_name =
        name_key(prim->name, stream2_prim_effective_allocator(prim, prim_default_allocator_of(container)));
    stream2_prim** found = g_by_name.find_data(by_name);
    // The container type's default allocator may have changed since the prim
    // was entered under it: find its entry under any allocator, or the record
    // freed below would stay findable by name.
    for (uint32_t a = 0; a <= 0xFF && (found == nullptr || *found != prim); ++a) {
        by_name = name_key(prim->name, a);
        found = g_by_name.find_data(by_name);
    }
    if (found != nullptr && *found == prim) {
        g_by_name.remove(by_name);
    }
    stream2_prim_return_slot(prim);
    if (g_shared_pool.owns(prim)) {
        shared_free(prim);
    }
}

uint8_t stream2_prim_get_allocator_index(const stream2_prim* prim)
{
    return prim != nullptr ? prim->placement_allocator : 0;
}

uint8_t stream2_prim_effective_allocator(const stream2_prim* prim, uint8_t default_allocator)
{
    return prim->allocator != 0 ? prim->allocator : default_allocator;
}

void stream2_prim_use_slot(stream2_prim* prim, uint64_t cpu_size, uint64_t gpu_size)
{
    if ((prim->flags & STREAM2_PRIM_TEMP_SIZES) != 0) {
        // Already parked: the own sizes stay in the slot, only the
        // temporaries change.
        prim->cpu_size = cpu_size;
        prim->gpu_size = gpu_size;
        return;
    }
    if (g_slots == nullptr || g_free_head == STREAM2_PRIM_SLOT_NONE) {
        return;
    }
    const uint16_t i = g_free_head;
    slot_unlink(&g_free_head, i);
    slot_push_back(&g_used_head, i);
    g_slots[i].cpu = prim->cpu_size;
    g_slots[i].gpu = prim->gpu_size;
    prim->flags |= STREAM2_PRIM_TEMP_SIZES;
    prim->slot = i;
    prim->cpu_size = cpu_size;
    prim->gpu_size = gpu_size;
}

void stream2_prim_return_slot(stream2_prim* prim)
{
    if ((prim->flags & STREAM2_PRIM_TEMP_SIZES) == 0 || g_slots == nullptr || prim->slot >= STREAM2_PRIM_SLOT_COUNT) {
        return;
    }
    const uint16_t i = prim->slot;
    prim->cpu_size = g_slots[i].cpu;
    prim->gpu_size = g_slots[i].gpu;
    prim->flags &= static_cast<uint8_t>(~STREAM2_PRIM_TEMP_SIZES);
    prim->slot = STREAM2_PRIM_SLOT_NONE;
    slot_unlink(&g_used_head, i);
    slot_push_back(&g_free_head, i);
}

void stream2_prim_clear_placement(stream2_prim* prim)
{
    prim->cpu_value = 0;
    prim->gpu_value = 0;
    stream2_prim_return_slot(prim);
    prim->placement_allocator = 0;
}

uint32_t stream2_prim_free_slots()
{
    if (g_slots == nullptr || g_free_head == STREAM2_PRIM_SLOT_NONE) {
        return 0;
    }
    uint32_t n = 1;
    for (uint16_t i = g_slots[g_free_head].next; i != g_free_head; i = g_slots[i].next) {
        ++n;
    }
    return n;
}

bool stream2_prim_cpu_file_name(const stream2_prim* prim, char* dest, uint32_t size)
{
    return file_name(prim, dest, size, false);
}

bool stream2_prim_gpu_file_name(const stream2_prim* prim, char* dest, uint32_t size)
{
    return file_name(prim, dest, size, true);
}

uint64_t stream2_prim_own_cpu_size(const stream2_prim* prim)
{
    if ((prim->flags & STREAM2_PRIM_TEMP_SIZES) != 0 && g_slots != nullptr && prim->slot < STREAM2_PRIM_SLOT_COUNT) {
        return g_slots[prim->slot].cpu;
    }
    return prim->cpu_size;
}

uint64_t stream2_prim_own_gpu_size(const stream2_prim* prim)
{
    if ((prim->flags & STREAM2_PRIM_TEMP_SIZES) != 0 && g_slots != nullptr && prim->slot < STREAM2_PRIM_SLOT_COUNT) {
        return g_slots[prim->slot].gpu;
    }
    return prim->gpu_size;
}

int32_t stream2_prim_variant(const stream2_prim* prim)
{
    // The low two bits read as a signed two-bit number.
    const int32_t bits = prim->refs_variant & 3;
    return bits >= 2 ? bits - 4 : bits;
}

void* stream2_prim_cpu_address(const stream2_prim* prim)
{
    void* cpu = reinterpret_cast<void*>(static_cast<uintptr_t>(prim->cpu_value));
    if (stream2_allocator* const a = stream2_allocator_from_index(prim->placement_allocator); a && cpu) {
        void* out = nullptr;
        a->addresses(cpu, &out, nullptr, nullptr);
        cpu = out;
    }
    return cpu;
}

void* stream2_prim_gpu_address(const stream2_prim* prim)
{
    void* gpu = reinterpret_cast<void*>(static_cast<uintptr_t>(prim->gpu_value));
    if (stream2_allocator* const a = stream2_allocator_from_index(prim->placement_allocator); a && gpu) {
        void* out = nullptr;
        a->addresses(nullptr, nullptr, gpu, &out);
        gpu = out;
    }
    return gpu;
}

bool stream2_prim_call_load(stream2_prim* prim, stream2_container* container)
{
    const stream2_prim_type* const t = type_of(prim);
    bool ok = true;
    if (t != nullptr && t->load != nullptr) {
        const bool gpu = (prim->flags & STREAM2_PRIM_HAS_GPU) != 0;
        ok = t->load(prim->name, container, stream2_prim_cpu_address(prim), prim->cpu_size,
                     gpu ? stream2_prim_gpu_address(prim) : nullptr, gpu ? prim->gpu_size : 0);
    }
    if (ok) {
        prim->flags |= STREAM2_PRIM_LOADED;
    }
    return ok;
}

void stream2_prim_call_unload(stream2_prim* prim, stream2_container* container)
{
    const stream2_prim_type* const t = type_of(prim);
    if (t != nullptr && t->unload != nullptr) {
        t->unload(prim->name, container, stream2_prim_cpu_address(prim), prim->cpu_size);
    }
    prim->flags &= static_cast<uint8_t>(~STREAM2_PRIM_LOADED);
}

bool stream2_prim_cpu_request(const stream2_prim* prim, file_request* request, char* name_buffer, uint16_t priority,
                              uint16_t io_class)
{
    return part_request(prim, request, name_buffer, priority, io_class, false);
}

bool stream2_prim_gpu_request(const stream2_prim* prim, file_request* request, char* name_buffer, uint16_t priority,
                              uint16_t io_class)
{
    return part_request(prim, request, name_buffer, priority, io_class, true);
}

bool stream2_prim_gpu_in_gpu_block(const stream2_prim* prim)
{
    const stream2_prim_type* const t = type_of(prim);
    return t != nullptr && (t->flags & STREAM2_PTYPE_GPU_BLOCK) != 0 && (prim->flags & STREAM2_PRIM_HAS_GPU) != 0;
}

void stream2_prim_add_layout(const stream2_prim* prim, uint64_t* cpu_total, uint64_t* cpu_alignment,
                             uint64_t* gpu_total, uint64_t* gpu_alignment)
{
    const stream2_prim_type* const t = type_of(prim);
    const uint64_t ca = t != nullptr ? t->cpu_alignment : 1;
    const uint64_t ga = t != nullptr ? t->gpu_alignment : 1;
    *cpu_alignment = *cpu_alignment > ca ? *cpu_alignment : ca;
    *cpu_total = round_up(*cpu_total, ca) + prim->cpu_size;
    if (prim->gpu_size == 0) {
        return;
    }
    uint64_t* const total = stream2_prim_gpu_in_gpu_block(prim) ? gpu_total : cpu_total;
    uint64_t* const align = stream2_prim_gpu_in_gpu_block(prim) ? gpu_alignment : cpu_alignment;
    *align = *align > ga ? *align : ga;
    *total = round_up(*total, ga) + prim->gpu_size;
}
