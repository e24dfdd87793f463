// The slot allocator: fixed slots in size classes. Each slot is a pair of
// stack pools over its own stretch of the CPU and GPU memory; a request takes
// a whole slot of the first class large enough, and a free empties the slot.
#include <cstdio>
#include <new>

#include "lib/jolib/stream2/stream2_allocator.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

// Alignments below 5 are raised to 4: every slot starts on at least a
// 4-byte boundary.
uint64_t slot_alignment(uint64_t requested)
{
    return requested < 5 ? 4 : requested;
}

// Raises `offset` to a multiple of `align` and adds `bytes`; false on wrap.
bool advance(uint64_t* offset, uint64_t align, uint64_t bytes)
{
    const uint64_t pad = padding_to(*offset, align);
    if (*offset > UINT64_MAX - pad) {
        return false;
    }
    const uint64_t at = *offset + pad;
    if (at > UINT64_MAX - bytes) {
        return false;
    }
    *offset = at + bytes;
    return true;
}

bool slot_pool_overlaps(v_allocator* pool, const void* start, const void* end)
{
    if (pool == nullptr || pool->get_base() == nullptr) {
        return false;
    }
    const auto base = reinterpret_cast<uintptr_t>(pool->get_base());
    const uintptr_t last = base + pool->total_bytes();
    return reinterpret_cast<uintptr_t>(start) <= last && base <= reinterpret_cast<uintptr_t>(end);
}

// Rings of slot indices inside one class (doubly linked, circular; the head
// is the oldest entry).
void ring_push_back(stream2_slot_record* slots, uint16_t* head, uint16_t index)
{
    stream2_slot_record& s = slots[index];
    if (*head == STREAM2_SLOT_NONE) {
        s.next = index;
        s.prev = index;
        *head = index;
        return;
    }
    const uint16_t tail = slots[*head].prev;
    s.next = *head;
    s.prev = tail;
    slots[tail].next = index;
    slots[*head].prev = index;
}

void ring_remove(stream2_slot_record* slots, uint16_t* head, uint16_t index)
{
    stream2_slot_record& s = slots[index];
    if (s.next == index) {
        *head = STREAM2_SLOT_NONE;
        return;
    }
    slots[s.prev].next = s.next;
    slots[s.next].prev = s.prev;
    if (*head == index) {
        *head = s.next;
    }
}

void slot_set_handles(void** cpu_handle, void* cpu, void** gpu_handle, void* gpu)
{
    if (cpu_handle != nullptr) {
        *cpu_handle = cpu;
    }
    if (gpu_handle != nullptr) {
        *gpu_handle = gpu;
    }
}

}  // namespace

bool stream2_slot_allocator_setup(stream2_slot_allocator* allocator, const stream2_allocator_desc* desc,
                                  const stream2_slot_class_desc* classes, int32_t class_count)
{
    if (allocator == nullptr || desc == nullptr || class_count < 0 || (class_count > 0 && classes == nullptr)) {
        return false;
    }
    allocator->release();
    const uint64_t cpu_align = slot_alignment(desc->cpu_alignment);
    const uint64_t gpu_align = slot_alignment(desc->gpu_alignment);

    uint64_t cpu_total = 0;
    uint64_t gpu_total = 0;
    uint64_t slot_total = 0;
    for (int32_t i = 0; i < class_count; ++i) {
        // Ring links are 16-bit with 0xFFFF for "none".
        if (classes[i].slot_count >= STREAM2_SLOT_NONE) {
            return false;
        }
        for (uint32_t k = 0; k < classes[i].slot_count; ++k) {
            if (!advance(&cpu_total, cpu_align, classes[i].cpu_size) ||
                !advance(&gpu_total, gpu_align, classes[i].gpu_size)) {
                return false;
            }
        }
        slot_total += classes[i].slot_count;
    }
    if (reinterpret_cast<uintptr_t>(desc->cpu_memory) % cpu_align != 0) {
        return false;
    }
    if (gpu_total != 0 && reinterpret_cast<uintptr_t>(desc->gpu_memory) % gpu_align != 0) {
        return false;
    }
    // The slots are laid over the description's memory: they must lie
    // inside it, or they would hand out memory that belongs to someone else.
    if (cpu_total != 0 && (desc->cpu_memory == nullptr || cpu_total > desc->cpu_size)) {
        return false;
    }
    if (gpu_total != 0 && desc->gpu_memory != nullptr && gpu_total > desc->gpu_size) {
        return false;
    }
    if (class_count > 0 && desc->source_allocator == nullptr) {
        return false;
    }

    stream2_slot_class* table = nullptr;
    stream2_slot_record* records = nullptr;
    if (class_count > 0) {
        const uint64_t class_bytes = uint64_t(class_count) * sizeof(stream2_slot_class);
        const uint64_t class_room = (class_bytes + alignof(stream2_slot_record) - 1) / alignof(stream2_slot_record) *
                                    alignof(stream2_slot_record);
        const uint64_t bytes = class_room + slot_total * sizeof(stream2_slot_record);
        void* const memory = desc->source_allocator->alloc(bytes, alignof(stream2_slot_record));
        if (memory == nullptr || memory == ALLOCATOR_EMPTY_ALLOC) {
            return false;
        }
        table = static_cast<stream2_slot_class*>(memory);
        records = reinterpret_cast<stream2_slot_record*>(static_cast<uint8_t*>(memory) + class_room);
    }

    uint64_t cpu_offset = 0;
    uint64_t gpu_offset = 0;
    auto* const cpu_base = static_cast<uint8_t*>(desc->cpu_memory);
    auto* const gpu_base = static_cast<uint8_t*>(desc->gpu_memory);
    const char* const base_name = desc->name != nullptr ? desc->name : "";
    for (int32_t i = 0; i < class_count; ++i) {
        const stream2_slot_class_desc& d = classes[i];
        stream2_slot_class* const c = new (&table[i]) stream2_slot_class{
            d.cpu_size, d.gpu_size, records, STREAM2_SLOT_NONE, STREAM2_SLOT_NONE, static_cast<uint16_t>(d.slot_count)};
        for (uint32_t k = 0; k < d.slot_count; ++k) {
            stream2_slot_record* const s = new (&records[k]) stream2_slot_record{};
            s->class_index = i;
            ring_push_back(records, &c->free_head, static_cast<uint16_t>(k));

            char pool_name[ALLOCATOR_NAME_SIZE];
            advance(&cpu_offset, cpu_align, 0);
            std::snprintf(pool_name, sizeof pool_name, "%s_%d_%u cpu", base_name, static_cast<int>(i), k);
            s->pools.init(cpu_base + cpu_offset, d.cpu_size, pool_name, cpu_align, ALLOCATOR_FLAG_OWNER_BLOCK);
            cpu_offset += d.cpu_size;

            advance(&gpu_offset, gpu_align, 0);
            if (gpu_base != nullptr && d.gpu_size != 0) {
                std::snprintf(pool_name, sizeof pool_name, "%s_%d_%u gpu", base_name, static_cast<int>(i), k);
                s->pools.second_storage.init(gpu_base + gpu_offset, d.gpu_size, pool_name, gpu_align,
                                             ALLOCATOR_FLAG_OWNER_BLOCK);
                s->pools.set_second_pool(&s->pools.second_storage);
                s->pools.second_storage.flags |= ALLOCATOR_FLAG_STREAMING;
            }
            gpu_offset += d.gpu_size;
        }
        records += d.slot_count;
    }

    allocator->cpu_alignment = cpu_align;
    allocator->cpu_total = cpu_total;
    allocator->gpu_alignment = gpu_align;
    allocator->gpu_total = gpu_total;
    allocator->classes = table;
    allocator->class_count = class_count;
    allocator->class_count_again = class_count;
    stream2_allocator_set_name(allocator, desc->name);
    allocator->locked = 0;
    return true;
}

stream2_slot_allocator::~stream2_slot_allocator()
{
    stream2_slot_allocator::release();
}

void stream2_slot_allocator::release()
{
    // The records and the slot memory stay with their sources.
    for (int32_t i = 0; i < class_count; ++i) {
        for (uint16_t k = 0; k < classes[i].slot_count; ++k) {
            classes[i].slots[k].pools.~stream2_split_pool();
        }
    }
    classes = nullptr;
    class_count = 0;
    class_count_again = 0;
    cpu_total = 0;
    gpu_total = 0;
}

void stream2_slot_allocator::notify(uint64_t, uint64_t, uint64_t) {}

namespace {

stream2_slot_class* fitting_class(stream2_slot_allocator* a, uint64_t cpu_bytes, uint64_t gpu_bytes)
{
    for (int32_t i = 0; i < a->class_count; ++i) {
        if (a->classes[i].cpu_size >= cpu_bytes && a->classes[i].gpu_size >= gpu_bytes) {
            return &a->classes[i];
        }
    }
    return nullptr;
}

}  // namespace

bool stream2_slot_allocator::can_alloc(uint64_t cpu_bytes, uint64_t cpu_align, uint64_t gpu_bytes, uint64_t gpu_align)
{
    if (locked != 0 || cpu_align > cpu_alignment || gpu_align > gpu_alignment) {
        return false;
    }
    const stream2_slot_class* const c = fitting_class(this, cpu_bytes, gpu_bytes);
    return c != nullptr && c->free_head != STREAM2_SLOT_NONE;
}

void stream2_slot_allocator::largest_alloc(uint64_t* cpu_bytes, uint64_t* gpu_bytes)
{
    const stream2_slot_class* const last = class_count > 0 ? &classes[class_count - 1] : nullptr;
    if (cpu_bytes != nullptr) {
        *cpu_bytes = last != nullptr ? last->cpu_size : 0;
    }
    if (gpu_bytes != nullptr) {
        *gpu_bytes = last != nullptr ? last->gpu_size : 0;
    }
}

bool stream2_slot_allocator::is_empty()
{
    for (int32_t i = 0; i < class_count; ++i) {
        if (classes[i].used_head != STREAM2_SLOT_NONE) {
            return false;
        }
    }
    return true;
}

bool stream2_slot_allocator::overlaps_cpu(const void* start, const void* end)
{
    for (int32_t i = 0; i < class_count; ++i) {
        for (uint16_t k = 0; k < classes[i].slot_count; ++k) {
            if (slot_pool_overlaps(&classes[i].slots[k].pools, start, end)) {
                return true;
            }
        }
    }
    return false;
}

bool stream2_slot_allocator::overlaps_gpu(const void* start, const void* end)
{
    for (int32_t i = 0; i < class_count; ++i) {
        for (uint16_t k = 0; k < classes[i].slot_count; ++k) {
            if (slot_pool_overlaps(classes[i].slots[k].pools.second, start, end)) {
                return true;
            }
        }
    }
    return false;
}

uint64_t stream2_slot_allocator::cpu_size()
{
    uint64_t sum = 0;
    for (int32_t i = 0; i < class_count; ++i) {
        for (uint16_t k = 0; k < classes[i].slot_count; ++k) {
            sum += classes[i].slots[k].pools.total_bytes();
        }
    }
    return sum;
}

uint64_t stream2_slot_allocator::gpu_size()
{
    uint64_t sum = 0;
    for (int32_t i = 0; i < class_count; ++i) {
        for (uint16_t k = 0; k < classes[i].slot_count; ++k) {
            v_allocator* const second = classes[i].slots[k].pools.second;
            sum += second != nullptr ? second->total_bytes() : 0;
        }
    }
    return sum;
}

int stream2_slot_allocator::kind()
{
    return STREAM2_ALLOCATOR_KIND_POOL;
}

int stream2_slot_allocator::alloc(uint64_t cpu_bytes, uint64_t, void** cpu_handle, uint64_t gpu_bytes, uint64_t,
                                  void** gpu_handle, const char*, const char*, stream2_container*)
{
    slot_set_handles(cpu_handle, nullptr, gpu_handle, nullptr);
    if (locked != 0) {
        return STREAM2_ALLOC_NOT_PLACED;
    }
    stream2_slot_class* const c = fitting_class(this, cpu_bytes, gpu_bytes);
    if (c == nullptr) {
        return STREAM2_ALLOC_FAILED;
    }
    // Nothing to hold: both handles would be the pools' empty marker, which
    // names no slot, so a slot taken here could never be freed again.
    if (cpu_bytes == 0 && gpu_bytes == 0) {
        slot_set_handles(cpu_handle, ALLOCATOR_EMPTY_ALLOC, gpu_handle, nullptr);
        return STREAM2_ALLOC_PLACED;
    }
    // Every slot of the class is taken: a later free makes room.
    if (c->free_head == STREAM2_SLOT_NONE) {
        return STREAM2_ALLOC_NOT_PLACED;
    }
    const uint16_t index = c->free_head;
    stream2_slot_record& slot = c->slots[index];
    ring_remove(c->slots, &c->free_head, index);
    ring_push_back(c->slots, &c->used_head, index);
    void* const cpu = slot.pools.alloc(cpu_bytes, 0);
    void* const gpu = gpu_bytes != 0 && slot.pools.second != nullptr ? slot.pools.second->alloc(gpu_bytes, 0) : nullptr;
    if (cpu == nullptr || (gpu_bytes != 0 && gpu == nullptr)) {
        // A slot without GPU memory cannot hold a GPU part: give the slot
        // back rather than report a placement with no GPU address.
        slot.pools.release_all();
        ring_remove(c->slots, &c->used_head, index);
        ring_push_back(c->slots, &c->free_head, index);
        c->free_head = index;  // back at the front, where it was taken
        return STREAM2_ALLOC_FAILED;
    }
    slot_set_handles(cpu_handle, cpu, gpu_handle, gpu);
    return STREAM2_ALLOC_PLACED;
}

void stream2_slot_allocator::on_loaded(void*, void*, const char*) {}

void stream2_slot_allocator::addresses(void* cpu_handle, void** cpu_address, void* gpu_handle, void** gpu_address)
{
    slot_set_handles(cpu_address, cpu_handle, gpu_address, gpu_handle);
}

void stream2_slot_allocator::free(void* cpu_handle, void* gpu_handle, const char*)
{
    if (locked != 0) {
        return;
    }
    // A request with no CPU bytes gets the stack pools' empty marker, which
    // names no slot; its GPU part, placed at the start of its slot's GPU
    // pool, still does. Without that the slot would stay taken for good.
    const bool by_gpu = cpu_handle == ALLOCATOR_EMPTY_ALLOC && gpu_handle != nullptr;
    const void* const key = by_gpu ? gpu_handle : cpu_handle;
    if (key == nullptr) {
        return;
    }
    for (int32_t i = 0; i < class_count; ++i) {
        stream2_slot_class& c = classes[i];
        if (c.used_head == STREAM2_SLOT_NONE) {
            continue;
        }
        uint16_t index = c.used_head;
        do {
            stream2_slot_record& slot = c.slots[index];
            v_allocator* const pool = by_gpu ? slot.pools.second : &slot.pools;
            if (pool != nullptr && pool->get_base() == key) {
                slot.pools.release_all();
                ring_remove(c.slots, &c.used_head, index);
                ring_push_back(c.slots, &c.free_head, index);
                return;
            }
            index = slot.next;
        } while (index != c.used_head);
    }
}

bool stream2_slot_allocator::lock()
{
    locked = 1;
    return true;
}

bool stream2_slot_allocator::unlock(bool)
{
    locked = 0;
    return true;
}
