// Prims: the files (or cpu/gpu file pairs) a streaming container is made of.
// An ungrouped prim (group 255) is shared by every container that lists the
// same file with the same effective allocator, so it is read and loaded once;
// grouped prims belong to one container. Streaming thread only.
#pragma once

#include <cstdint>

class v_allocator;
class string_pool;
struct file_request;
struct stream2_container;
struct stream2_prim_type;

// Prim flags.
constexpr uint8_t STREAM2_PRIM_LOADED = 0x01;
constexpr uint8_t STREAM2_PRIM_ALLOC_OWNER = 0x02;  // its allocator made the group's allocation
constexpr uint8_t STREAM2_PRIM_HAS_GPU = 0x04;
constexpr uint8_t STREAM2_PRIM_REMOVED = 0x08;     // dropped by the fit check
constexpr uint8_t STREAM2_PRIM_TEMP_SIZES = 0x10;  // own sizes are parked in a shared slot
constexpr uint8_t STREAM2_PRIM_ARCHIVE_SIZES = 0x20;
constexpr uint8_t STREAM2_PRIM_OPTIONAL = 0x40;
constexpr uint8_t STREAM2_PRIM_PASS_MARK = 0x80;

constexpr uint8_t STREAM2_GROUP_NONE = 255;
constexpr uint16_t STREAM2_PRIM_SLOT_COUNT = 2048;  // prims that may carry temporary sizes at once
constexpr uint16_t STREAM2_PRIM_SLOT_NONE = 0xFFFF;

/// One prim.
struct stream2_prim {
    const char* name;
    uint64_t cpu_size;
    uint64_t gpu_size;
    uint64_t cpu_value;  // allocator handle (allocation owner) or address; 0 when not placed
    uint64_t gpu_value;
    uint8_t prim_type;
    uint8_t flags;
    uint8_t group;
    uint8_t allocator;      // 0: the container type's default
    uint16_t refs_variant;  // reference count x 4, variant in the low two bits
    uint16_t user_count;    // containers that list it
    uint16_t slot;
    uint8_t placement_allocator;
};

/// What a prepackaged record (or a synthesised prim) says about a prim.
struct stream2_prim_record {
    uint8_t flags;
    uint8_t variant;
    uint64_t cpu_size;
    uint64_t gpu_size;
};

// Builds the shared-prim name table, the prim-by-container table, the shared
// prim pool and the slot table from `permanent`. True (a table that cannot
// be had stays not ready and finds nothing).
bool stream2_prims_init(v_allocator* permanent, uint32_t name_slots, uint32_t container_slots);

// A copy of name: interned in strings when given, else taken from allocator
// (null when it refuses).
const char* stream2_store_name(const char* name, v_allocator* allocator, string_pool* strings);

stream2_prim* stream2_prim_create(const char* name, const char* unused, uint8_t prim_type, uint8_t allocator,
                                  uint8_t default_allocator, uint8_t group, v_allocator* prim_allocator,
                                  const stream2_prim_record* record, string_pool* strings, stream2_container* container,
                                  const char* owner_text);
stream2_prim* stream2_prim_find(const char* name, const stream2_container* container);
void stream2_prim_release(stream2_prim* prim, stream2_container* container);

uint8_t stream2_prim_get_allocator_index(const stream2_prim* prim);
// The prim's allocator byte, or the default when the byte is 0.
uint8_t stream2_prim_effective_allocator(const stream2_prim* prim, uint8_t default_allocator);

void stream2_prim_use_slot(stream2_prim* prim, uint64_t cpu_size, uint64_t gpu_size);
void stream2_prim_return_slot(stream2_prim* prim);
void stream2_prim_clear_placement(stream2_prim* prim);
// Slots on the free list (diagnostics and tests).
uint32_t stream2_prim_free_slots();

// File names, at most size - 1 characters; false when they do not fit or
// (gpu) when the prim has no gpu file.
bool stream2_prim_cpu_file_name(const stream2_prim* prim, char* dest, uint32_t size);
bool stream2_prim_gpu_file_name(const stream2_prim* prim, char* dest, uint32_t size);
uint64_t stream2_prim_own_cpu_size(const stream2_prim* prim);
uint64_t stream2_prim_own_gpu_size(const stream2_prim* prim);
int32_t stream2_prim_variant(const stream2_prim* prim);

// Calls the type's load function with the placed addresses; true sets loaded.
bool stream2_prim_call_load(stream2_prim* prim, stream2_container* container);
void stream2_prim_call_unload(stream2_prim* prim, stream2_container* container);

// The cpu and gpu addresses of the placed data (null when not placed).
void* stream2_prim_cpu_address(const stream2_prim* prim);
void* stream2_prim_gpu_address(const stream2_prim* prim);

// Read requests for the two parts; the gpu one is false for a prim without a
// gpu part. `name_buffer` (64 bytes) holds the file name for the request's life.
bool stream2_prim_cpu_request(const stream2_prim* prim, file_request* request, char* name_buffer, uint16_t priority,
                              uint16_t io_class);
bool stream2_prim_gpu_request(const stream2_prim* prim, file_request* request, char* name_buffer, uint16_t priority,
                              uint16_t io_class);

// Adds the prim's needs to running layout totals.
void stream2_prim_add_layout(const stream2_prim* prim, uint64_t* cpu_total, uint64_t* cpu_alignment,
                             uint64_t* gpu_total, uint64_t* gpu_alignment);
// The gpu part lies in the allocation's separate gpu block.
bool stream2_prim_gpu_in_gpu_block(const stream2_prim* prim);

inline uint16_t stream2_prim_refs(const stream2_prim* prim)
{
    return static_cast<uint16_t>(prim->refs_variant >> 2);
}
inline void stream2_prim_add_ref(stream2_prim* prim)
{
    prim->refs_variant = static_cast<uint16_t>(prim->refs_variant + 4);
}
inline void stream2_prim_drop_ref(stream2_prim* prim)
{
    if (prim->refs_variant >= 4) {
        prim->refs_variant = static_cast<uint16_t>(prim->refs_variant - 4);
    }
}
