// Streaming allocators: where streaming containers put their files. Each
// allocator is registered under a small number (1 to 254) and a name and
// manages a CPU range and optionally a GPU range (data the renderer uploads).
// Allocators are grouped into sets laid out one after another in a shared
// memory window; the sets overlay the same window, one is active at a time,
// and activating a set locks the empty allocators of the others so their
// memory can be reused.
//
// Nothing here takes a lock: the allocators, the table, the window and the
// sets belong to the streaming thread, which also makes the mode changes.
#pragma once

#include <cstdint>

#include "lib/jolib/util/memory/mempool.h"

class virtual_mempool;
struct stream2_container;

constexpr uint32_t STREAM2_ALLOCATOR_NAME_SIZE = 64;  // 63 characters and the terminator
constexpr uint32_t STREAM2_ALLOCATOR_TABLE_SIZE = 256;
constexpr uint32_t STREAM2_ALLOCATOR_MAX_INDEX = 254;  // entry 255 is the set under construction
constexpr int32_t STREAM2_STACK_RECORDS = 16;

// Results of stream2_allocator::alloc.
constexpr int STREAM2_ALLOC_FAILED = 0;
constexpr int STREAM2_ALLOC_NOT_PLACED = 1;
constexpr int STREAM2_ALLOC_WAITING = 2;  // never returned by the four allocators below
constexpr int STREAM2_ALLOC_PLACED = 3;

// Results of stream2_allocator::kind.
constexpr int STREAM2_ALLOCATOR_KIND_VIRTUAL = 3;
constexpr int STREAM2_ALLOCATOR_KIND_MEMPOOL_RELEASE = 6;  // mempool with release on free
constexpr int STREAM2_ALLOCATOR_KIND_POOL = 7;             // other mempool, stack and slot

// The pair of stack pools the mempool, stack and slot allocators work on:
// the object is the CPU pool; its second pool (usually the embedded one) is
// the GPU pool.
using stream2_split_pool = split_mempool_template<mempool, mempool>;

/// The interface of every streaming allocator. Handles are whatever the
/// allocator hands out for an allocation; `addresses` turns them into
/// memory (for the four allocators here the handles are the addresses).
class stream2_allocator {
public:
    stream2_allocator();
    stream2_allocator(const stream2_allocator&) = delete;
    stream2_allocator& operator=(const stream2_allocator&) = delete;
    virtual ~stream2_allocator();

    // Drops the backing pools.
    virtual void release() = 0;
    // Passed on to the pools (no effect).
    virtual void notify(uint64_t a, uint64_t b, uint64_t c) = 0;
    // Whether alloc would place this request now.
    virtual bool can_alloc(uint64_t cpu_bytes, uint64_t cpu_align, uint64_t gpu_bytes, uint64_t gpu_align) = 0;
    // The largest CPU and GPU request that could be placed now.
    virtual void largest_alloc(uint64_t* cpu_bytes, uint64_t* gpu_bytes) = 0;
    // Nothing is allocated.
    virtual bool is_empty() = 0;
    // Whether the CPU (GPU) range shares an address with the closed range
    // [start, end].
    virtual bool overlaps_cpu(const void* start, const void* end) = 0;
    virtual bool overlaps_gpu(const void* start, const void* end) = 0;
    virtual uint64_t cpu_size() = 0;
    virtual uint64_t gpu_size() = 0;
    // STREAM2_ALLOCATOR_KIND_*.
    virtual int kind() = 0;
    // Places one allocation group: STREAM2_ALLOC_* (0 failed, 1 not placed,
    // 2 waiting for memory, 3 placed). The handles are null unless placed;
    // the GPU handle is null when gpu_bytes is 0. display_name and name are
    // for diagnostics; container may be null.
    virtual int alloc(uint64_t cpu_bytes, uint64_t cpu_align, void** cpu_handle, uint64_t gpu_bytes, uint64_t gpu_align,
                      void** gpu_handle, const char* display_name, const char* name, stream2_container* container) = 0;
    // The data of the allocation's owner has been loaded.
    virtual void on_loaded(void* cpu_handle, void* gpu_handle, const char* name) = 0;
    // The memory behind an allocation's handles (either out may be null).
    virtual void addresses(void* cpu_handle, void** cpu_address, void* gpu_handle, void** gpu_address) = 0;
    virtual void free(void* cpu_handle, void* gpu_handle, const char* file) = 0;
    // While locked, alloc answers 1 and free does nothing. Both return true.
    virtual bool lock() = 0;
    // With reset the pools are emptied as well.
    virtual bool unlock(bool reset) = 0;

    char name[STREAM2_ALLOCATOR_NAME_SIZE];
    uint8_t locked;
};

/// What the set-up code fills in for one allocator (see
/// stream2_allocator_desc_init for the defaults).
struct stream2_allocator_desc {
    uint32_t index = 0;
    const char* name = nullptr;
    v_allocator* source_allocator = nullptr;  // records and pools come from here
    uint8_t add_to_set = 0;                   // register also adds it to the set being built
    uint8_t check_window = 0;                 // ... checking its ranges against the window
    void* cpu_memory = nullptr;
    uint64_t cpu_size = 0;
    uint64_t cpu_alignment = 1;
    void* gpu_memory = nullptr;
    uint64_t gpu_size = 0;
    uint64_t gpu_alignment = 1;
};

/// A pair of stack pools; space comes back only on unlock with reset, or on
/// every free when release_on_free is set.
class stream2_mempool_allocator : public stream2_allocator {
public:
    ~stream2_mempool_allocator() override;
    void release() override;
    void notify(uint64_t a, uint64_t b, uint64_t c) override;
    bool can_alloc(uint64_t cpu_bytes, uint64_t cpu_align, uint64_t gpu_bytes, uint64_t gpu_align) override;
    void largest_alloc(uint64_t* cpu_bytes, uint64_t* gpu_bytes) override;
    bool is_empty() override;
    bool overlaps_cpu(const void* start, const void* end) override;
    bool overlaps_gpu(const void* start, const void* end) override;
    uint64_t cpu_size() override;
    uint64_t gpu_size() override;
    int kind() override;
    int alloc(uint64_t cpu_bytes, uint64_t cpu_align, void** cpu_handle, uint64_t gpu_bytes, uint64_t gpu_align,
              void** gpu_handle, const char* display_name, const char* name, stream2_container* container) override;
    void on_loaded(void* cpu_handle, void* gpu_handle, const char* name) override;
    void addresses(void* cpu_handle, void** cpu_address, void* gpu_handle, void** gpu_address) override;
    void free(void* cpu_handle, void* gpu_handle, const char* file) override;
    bool lock() override;
    bool unlock(bool reset) override;

    stream2_split_pool* pools = nullptr;
    uint64_t release_on_free = 0;
    bool owns_pools = false;  // built by set-up (destroyed by release), not given by the caller
};

/// A pair of stack pools freed last-in-first-out: up to 16 outstanding
/// allocations are recorded; a free marks its record and pops every freed
/// record from the top.
struct stream2_stack_record {
    uint64_t cpu_mark;  // the pools' tops before the allocation
    uint64_t gpu_mark;
    void* cpu;
    void* gpu;
    uint8_t freed;
};

class stream2_stack_allocator : public stream2_allocator {
public:
    ~stream2_stack_allocator() override;
    void release() override;
    void notify(uint64_t a, uint64_t b, uint64_t c) override;
    bool can_alloc(uint64_t cpu_bytes, uint64_t cpu_align, uint64_t gpu_bytes, uint64_t gpu_align) override;
    void largest_alloc(uint64_t* cpu_bytes, uint64_t* gpu_bytes) override;
    bool is_empty() override;
    bool overlaps_cpu(const void* start, const void* end) override;
    bool overlaps_gpu(const void* start, const void* end) override;
    uint64_t cpu_size() override;
    uint64_t gpu_size() override;
    int kind() override;
    int alloc(uint64_t cpu_bytes, uint64_t cpu_align, void** cpu_handle, uint64_t gpu_bytes, uint64_t gpu_align,
              void** gpu_handle, const char* display_name, const char* name, stream2_container* container) override;
    void on_loaded(void* cpu_handle, void* gpu_handle, const char* name) override;
    void addresses(void* cpu_handle, void** cpu_address, void* gpu_handle, void** gpu_address) override;
    void free(void* cpu_handle, void* gpu_handle, const char* file) override;
    bool lock() override;
    bool unlock(bool reset) override;

    stream2_split_pool* pools = nullptr;
    stream2_stack_record* records = record_storage;
    int32_t capacity = STREAM2_STACK_RECORDS;
    int32_t count = 0;
    stream2_stack_record record_storage[STREAM2_STACK_RECORDS] = {};
};

/// One row of a slot allocator's class table.
struct stream2_slot_class_desc {
    uint32_t cpu_size;
    uint32_t gpu_size;
    uint32_t slot_count;
};

// No slot (an empty ring).
constexpr uint16_t STREAM2_SLOT_NONE = 0xFFFF;

struct stream2_slot_record {
    stream2_split_pool pools;  // CPU pool with its embedded GPU pool
    uint16_t next;             // ring links: indices into the class's records
    uint16_t prev;
    int32_t class_index;
};

struct stream2_slot_class {
    uint32_t cpu_size;
    uint32_t gpu_size;
    stream2_slot_record* slots;
    uint16_t free_head;  // STREAM2_SLOT_NONE when empty
    uint16_t used_head;
    uint16_t slot_count;
};

/// Fixed slots in size classes: a request takes a whole slot of the first
/// class large enough for it.
class stream2_slot_allocator : public stream2_allocator {
public:
    ~stream2_slot_allocator() override;
    void release() override;
    void notify(uint64_t a, uint64_t b, uint64_t c) override;
    bool can_alloc(uint64_t cpu_bytes, uint64_t cpu_align, uint64_t gpu_bytes, uint64_t gpu_align) override;
    void largest_alloc(uint64_t* cpu_bytes, uint64_t* gpu_bytes) override;
    bool is_empty() override;
    bool overlaps_cpu(const void* start, const void* end) override;
    bool overlaps_gpu(const void* start, const void* end) override;
    uint64_t cpu_size() override;
    uint64_t gpu_size() override;
    int kind() override;
    int alloc(uint64_t cpu_bytes, uint64_t cpu_align, void** cpu_handle, uint64_t gpu_bytes, uint64_t gpu_align,
              void** gpu_handle, const char* display_name, const char* name, stream2_container* container) override;
    void on_loaded(void* cpu_handle, void* gpu_handle, const char* name) override;
    void addresses(void* cpu_handle, void** cpu_address, void* gpu_handle, void** gpu_address) override;
    void free(void* cpu_handle, void* gpu_handle, const char* file) override;
    bool lock() override;
    bool unlock(bool reset) override;

    uint64_t cpu_alignment = 4;
    uint64_t cpu_total = 0;
    uint64_t gpu_alignment = 4;
    uint64_t gpu_total = 0;
    stream2_slot_class* classes = nullptr;
    int32_t class_count = 0;
    int32_t class_count_again = 0;
};

/// An existing virtual pool: every allocation comes from it, and any free
/// empties it.
class stream2_virtual_mempool_allocator : public stream2_allocator {
public:
    void release() override;
    void notify(uint64_t a, uint64_t b, uint64_t c) override;
    bool can_alloc(uint64_t cpu_bytes, uint64_t cpu_align, uint64_t gpu_bytes, uint64_t gpu_align) override;
    void largest_alloc(uint64_t* cpu_bytes, uint64_t* gpu_bytes) override;
    bool is_empty() override;
    bool overlaps_cpu(const void* start, const void* end) override;
    bool overlaps_gpu(const void* start, const void* end) override;
    uint64_t cpu_size() override;
    uint64_t gpu_size() override;
    int kind() override;
    int alloc(uint64_t cpu_bytes, uint64_t cpu_align, void** cpu_handle, uint64_t gpu_bytes, uint64_t gpu_align,
              void** gpu_handle, const char* display_name, const char* name, stream2_container* container) override;
    void on_loaded(void* cpu_handle, void* gpu_handle, const char* name) override;
    void addresses(void* cpu_handle, void** cpu_address, void* gpu_handle, void** gpu_address) override;
    void free(void* cpu_handle, void* gpu_handle, const char* file) override;
    bool lock() override;
    bool unlock(bool reset) override;

    virtual_mempool* pool = nullptr;
};

/// Extra set-up values of a mempool allocator.
struct stream2_mempool_allocator_extra {
    uint64_t release_on_free = 0;
    stream2_split_pool* existing_pools = nullptr;  // null: build new pools from the source allocator
};

/// An allocator set: allocators that are active together.
struct stream2_allocator_set {
    stream2_allocator** items;  // from the window allocator
    stream2_allocator_set* next;
    uint16_t count;
    uint16_t active;
};

// ---- set-up ----

void stream2_allocator_desc_init(stream2_allocator_desc* desc);
// False only when the pools cannot be taken from the source allocator.
bool stream2_mempool_allocator_setup(stream2_mempool_allocator* allocator, const stream2_allocator_desc* desc,
                                     const stream2_mempool_allocator_extra* extra);
bool stream2_stack_allocator_setup(stream2_stack_allocator* allocator, const stream2_allocator_desc* desc);
// False when a memory start is not a multiple of its alignment, when the
// slots need more than the description's sizes, or when the records cannot be
// taken from the source allocator.
bool stream2_slot_allocator_setup(stream2_slot_allocator* allocator, const stream2_allocator_desc* desc,
                                  const stream2_slot_class_desc* classes, int32_t class_count);
bool stream2_virtual_allocator_setup(stream2_virtual_mempool_allocator* allocator, const stream2_allocator_desc* desc,
                                     virtual_mempool* pool);

// ---- the allocator table ----

// Enters the allocator in the table under desc->index (1..254) and, with
// desc->add_to_set, in the set being built. Null when the GPU memory is the
// CPU memory, when there is no source allocator or the index is out of range.
// The allocator is returned even when the set refuses it.
stream2_allocator* stream2_allocator_register(stream2_allocator* allocator, const stream2_allocator_desc* desc);
void stream2_allocator_set_name(stream2_allocator* allocator, const char* name);
// The allocator registered under 1..254, else null.
stream2_allocator* stream2_allocator_from_index(uint32_t index);
// The first index whose allocator has this name (case-insensitive), else 0.
uint32_t stream2_allocator_index_by_name(const char* name);

// ---- the streaming window and allocator sets ----

// Ignored while a set is being built or when a base or the allocator is null.
// Forgets the finished sets.
void stream2_window_set(void* cpu_base, uint64_t cpu_size, void* gpu_base, uint64_t gpu_size,
                        v_allocator* window_allocator);
void stream2_window_clear();
// Fills in desc to place an allocator at the window's next free addresses.
// False when no set is being built or there is no window allocator.
bool stream2_window_place(stream2_allocator_desc* desc, uint64_t cpu_size, uint64_t cpu_alignment, uint64_t gpu_size,
                          uint64_t gpu_alignment);
// Starts a set of at most max_count allocators; false when one is already
// being built, there is no window or its allocator has no room.
bool stream2_set_begin(uint32_t max_count);
// Adds a registered allocator to the set being built; false when refused.
bool stream2_set_add(stream2_allocator* allocator, bool check_window);
// Finishes the set being built (null when none) and puts it in the ring.
stream2_allocator_set* stream2_set_end();
// Whether every busy allocator of the other sets is also in this set.
bool stream2_allocator_set_covers_others(const stream2_allocator_set* set);
// Makes the set the active one; false (and nothing changed) when another set
// has a busy allocator that this set does not hold.
bool stream2_allocator_set_activate(stream2_allocator_set* set);
uint16_t stream2_set_is_active(const stream2_allocator_set* set);

// Forgets every registration, the window and the sets (their records stay
// with the allocators they came from). For shutdown and tests.
void stream2_allocators_shutdown();

// Empties the allocator's CPU pools (its allocations must be gone); a
// locked allocator stays locked. Nothing for null.
void stream2_allocator_reset_pool(stream2_allocator* allocator);

// ---- budgets ----

// The streaming detail level: 100 (full detail, what start-up sets) or less.
int32_t streaming_detail_level();
void streaming_detail_set_level(int32_t level);
bool streaming_detail_is_high();

// Bytes the world's layout loader gives its texture allocator (190 MiB).
uint64_t stream_texture_budget();
// Bytes from which the mip-streaming window is sized (704 MiB).
uint64_t stream_mip_budget();
