// The two registries the streaming system knows its content by: container
// types (what a container is for, which allocator places it, which hooks run
// when it loads and unloads) and prim types (how the files inside a
// container are named, aligned, placed and loaded). The game registers both
// at start-up; the prepackaged definition files name them.
#pragma once

#include <cstdint>

class v_allocator;
class stream2_allocator;
struct stream2_container;

constexpr uint32_t STREAM2_TYPE_COUNT = 255;    // ids 0..254 in both registries
constexpr uint32_t STREAM2_TYPE_NAME_MAX = 71;  // characters of a registered name

// Container type flags.
constexpr uint8_t STREAM2_CTYPE_TIME_SLICED = 0x01;      // load functions spread over several queue passes
constexpr uint8_t STREAM2_CTYPE_ONE_UNLOAD_PASS = 0x02;  // a queue step may stop after one unload of this type

// Prim type flags.
constexpr uint8_t STREAM2_PTYPE_GPU_BLOCK = 0x02;     // the gpu file goes to the allocation's gpu block
constexpr uint8_t STREAM2_PTYPE_NO_FILE_DATA = 0x04;  // neither allocated nor read by the container
constexpr uint8_t STREAM2_PTYPE_FREE_AFTER_LOAD = 0x08;
constexpr uint8_t STREAM2_PTYPE_DISCARD_GPU = 0x10;  // the gpu part is dropped once loaded

using stream2_container_callback = bool (*)(stream2_container* container);
using stream2_container_hook = void (*)(stream2_container* container);
using stream2_prim_load_fn = bool (*)(const char* name, stream2_container* container, void* cpu, uint64_t cpu_size,
                                      void* gpu, uint64_t gpu_size);
using stream2_prim_unload_fn = void (*)(const char* name, stream2_container* container, void* cpu, uint64_t cpu_size);

struct stream2_container_type_desc {
    uint8_t id = 0;
    const char* name = nullptr;
    stream2_container_callback load = nullptr;
    stream2_container_hook unload = nullptr;
    stream2_container_hook destub = nullptr;
    uint8_t default_allocator = 0;
    uint8_t prepackaged_allocator = 0;  // non-zero: containers of this type may be stubs of an owner file
    uint8_t flags = 0;
    uint32_t time_budget_us = 0;  // per pass, for time-sliced types
};

struct stream2_prim_type_desc {
    uint8_t id = 0;
    const char* name = nullptr;
    const char* cpu_extension[2] = {};
    const char* gpu_extension[2] = {};  // null: that variant has no gpu file
    stream2_prim_load_fn load = nullptr;
    stream2_prim_unload_fn unload = nullptr;
    uint64_t cpu_alignment = 1;
    uint64_t gpu_alignment = 1;
    uint8_t flags = 0;
};

/// A registered container type.
struct stream2_container_type {
    stream2_container_callback load;
    stream2_container_hook unload;
    stream2_container_hook destub;
    const char* name;
    uint8_t id;
    uint8_t flags;
    uint32_t time_budget_us;
    uint8_t default_allocator_index;
    stream2_allocator* default_allocator;
    uint8_t prepackaged_allocator_index;
    stream2_allocator* prepackaged_allocator;
};

/// A registered prim type.
struct stream2_prim_type {
    stream2_prim_load_fn load;
    stream2_prim_unload_fn unload;
    uint64_t cpu_alignment;  // never 0
    uint64_t gpu_alignment;
    uint8_t flags;
    const char* name;
    const char* cpu_extension[2];
    const char* gpu_extension[2];
    uint8_t id;
};

// Registration. Names (and extensions) are copied into `allocator`. Id 255
// is refused; a registered id is overwritten.
bool stream2_container_type_register(const stream2_container_type_desc* desc, v_allocator* allocator);
bool stream2_prim_type_register(const stream2_prim_type_desc* desc, v_allocator* allocator);

// The game's name of a type id, from the list the content tool writes the
// definition files with (stream2_type_names.inc); null for an id it lacks.
const char* stream2_container_type_name(uint32_t id);
const char* stream2_prim_type_name(uint32_t id);

// Case-insensitive lookups among registered entries; 0 when not found.
uint8_t stream2_prim_type_find(const char* name);
uint8_t stream2_container_type_find(const char* name);

// The registered entry, or null for an empty slot (or id 255).
stream2_container_type* stream2_container_type_get(uint8_t id);
stream2_prim_type* stream2_prim_type_get(uint8_t id);

// Switches a type's default allocator: false for index 0 or an empty slot;
// switches only when the old and new allocators are both empty.
bool stream2_container_type_set_allocator(uint8_t type_id, uint8_t allocator_index);

// Empties both registries (start-up and tests).
void stream2_types_clear();
