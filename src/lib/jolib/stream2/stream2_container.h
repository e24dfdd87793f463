// Streaming containers: named sets of prims loaded into memory and released
// as one unit, reference counted, defined by code (begin, add files, end) or
// from prepackaged definition files, and moved through their states by the
// streaming queue (stream2_queue.h).
//
// Everything except type registration runs on the streaming thread (the
// thread that ran stream2_init or stream2_set_main_thread); the reference
// calls do nothing (false) on any other thread.
#pragma once

#include <cstdint>

#include "lib/jolib/stream2/stream2_prim.h"
#include "lib/jolib/stream2/stream2_types.h"

class v_allocator;
class string_pool;
class virtual_mempool;
class virtual_pool_manager;
struct io_request;

// Container flags.
constexpr uint16_t STREAM2_LOADED = 0x0001;
constexpr uint16_t STREAM2_QUEUED = 0x0002;
constexpr uint16_t STREAM2_UNLOAD_PENDING = 0x0004;
constexpr uint16_t STREAM2_LOADING = 0x0008;
constexpr uint16_t STREAM2_ABORT = 0x0010;
constexpr uint16_t STREAM2_RESTART = 0x0020;
constexpr uint16_t STREAM2_FAILED = 0x0040;
constexpr uint16_t STREAM2_PACKED = 0x0080;
constexpr uint16_t STREAM2_REFERENCE_ONLY = 0x0100;
constexpr uint16_t STREAM2_MARKER = 0x0200;
constexpr uint16_t STREAM2_HAS_OVERRIDES = 0x0400;
constexpr uint16_t STREAM2_STUB = 0x0800;
constexpr uint16_t STREAM2_TEMPORARY = 0x1000;
constexpr uint16_t STREAM2_CALLBACK_PHASE = 0x2000;
constexpr uint16_t STREAM2_WAITING_FOR_MEMORY = 0x4000;
constexpr uint16_t STREAM2_HOLD = 0x8000;

// Status of stream2_container_get_status.
enum stream2_status : int32_t {
    STREAM2_STATUS_UNLOADING = 0,
    STREAM2_STATUS_NOT_LOADED = 1,
    STREAM2_STATUS_LOADING = 2,
    STREAM2_STATUS_LOADED = 3,
    STREAM2_STATUS_ABORTING = 4,
    STREAM2_STATUS_FAILED = 5,
};

constexpr uint8_t STREAM2_DEFAULT_PRIORITY = 64;
constexpr uint32_t STREAM2_USER_DATA_MAX = 1024;
constexpr uint32_t STREAM2_NAME_TABLE_SLOTS = 16000;
constexpr uint32_t STREAM2_UNKNOWN_PRIM_COUNT = 2048;  // expected count when a caller cannot say

/// A packed-size override: the sizes a prim has inside its container's
/// `.str2_pc` file when they differ from its own.
struct stream2_override {
    stream2_prim* prim;
    uint64_t cpu_size;
    uint64_t gpu_size;
};

/// A container.
struct stream2_container {
    int16_t ref_count;
    uint64_t packed_offset;
    uint64_t packed_size;
    io_request** requests;  // 2n + 1 slots while reading
    uint32_t next_prim;     // post-load resume index
    virtual_mempool* load_pool;
    uintptr_t* prims;  // tagged: bit 0 set = enabled
    int16_t prim_count;
    uint16_t flags;
    uint8_t priority;
    uint8_t io_class;
    int16_t override_count;
    stream2_override* overrides;
    stream2_container_type* type;
    void* user_data;
    uint32_t user_data_size;
    const char* name;
    const char* owner_name;
    stream2_container* next;
    stream2_container* prev;
};

inline stream2_prim* stream2_container_prim(const stream2_container* c, int32_t i)
{
    return reinterpret_cast<stream2_prim*>(c->prims[i] & ~uintptr_t{1});
}
inline bool stream2_container_prim_enabled(const stream2_container* c, int32_t i)
{
    return (c->prims[i] & 1) != 0;
}

// ---- start-up ----

using stream2_error_hook = void (*)(const char* text);

struct stream2_init_params {
    v_allocator* permanent = nullptr;
    virtual_pool_manager* pool_manager = nullptr;
    uint32_t shared_prim_slots = 24000;
    uint32_t prim_by_container_slots = 32000;
    stream2_error_hook error_hook = nullptr;
};

// Starts the streaming system on the calling thread. Meant to run once; a
// later call forgets every container and starts over (tests do that).
bool stream2_init(const stream2_init_params* params);
void stream2_set_main_thread();
bool stream2_is_main_thread();
// On quit: tells the asynchronous reader to stop.
void stream2_shutdown_request();
// Writes the text (at most 1,023 characters) to the debug output and the
// error hook.
void stream2_report_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Refuses streaming content (a definition file, a container's data) with
// the content refusal line, which the error hook gets too. Returns false.
bool stream2_refuse(const char* source, const char* reason, ...) __attribute__((format(printf, 2, 3)));

// ---- definition ----

// Opens a definition (at most two at once). Refused when two are open, when
// the record and temporary allocators are the same object, when the type is
// not registered, or when a live container has the name (reported); a stub
// of a prepackaged type with the name gets its definition back instead.

bool stream2_container_begin(const char* name, v_allocator* record_allocator, v_allocator* temp_allocator,
                             uint8_t type_id, bool reference_only, bool marker, string_pool* strings,
                             int32_t expected_prims);
// Adds a file to the open definition: the prim made or shared, or null
// (no open definition, unregistered prim type, missing file, full table).
stream2_prim* stream2_container_add_file(const char* name, const char* unused, uint8_t prim_type,
                                         uint8_t allocator_index, uint8_t group, uint32_t reserved, uint8_t flags,
                                         const stream2_prim_record* record, const char* owner_text);
stream2_container* stream2_container_end(bool skip_fit_check, const void* user_data, uint32_t user_data_size);

// ---- references and queries ----

bool stream2_container_request(stream2_container* container);
void stream2_container_release(stream2_container* container);
void stream2_container_set_priority(stream2_container* container, uint8_t priority);
bool stream2_container_load_blocking(stream2_container* container);
bool stream2_container_destroy(stream2_container* container);

stream2_container* stream2_container_find(const char* name);
int32_t stream2_container_get_status(const stream2_container* container);
int32_t stream2_container_get_ref_count(const stream2_container* container);
int16_t stream2_container_refs(const stream2_container* container);
bool stream2_container_is_idle(const stream2_container* container);
const char* stream2_container_get_name(const stream2_container* container);
int32_t stream2_container_get_prim_count(const stream2_container* container);
stream2_prim* stream2_container_find_prim(const stream2_container* container, const char* name);
void stream2_container_group_size(const stream2_container* container, uint8_t group, uint8_t allocator,
                                  uint64_t* cpu_total, uint64_t* gpu_total);
bool stream2_container_enable_prim(stream2_container* container, const char* name, bool enable);
void stream2_container_set_hold(stream2_container* container, bool hold);
void stream2_container_set_owner_name(stream2_container* container, const char* name, v_allocator* allocator,
                                      string_pool* strings);
// Trims every group of an idle container (or stub) to its allocator's
// largest allocation.
void stream2_container_fit(stream2_container* container);
// Number of defined containers.
uint32_t stream2_container_count();

// ---- internal to the streaming system (queue and definition files) ----

// The effective allocator index of a prim of this container.
uint8_t stream2_container_prim_allocator(const stream2_container* container, const stream2_prim* prim);
// Drops every prim of the container (user counts and releases), clearing
// the list, the count and the override list.
void stream2_container_drop_prims(stream2_container* container);
// Reference bookkeeping of the container and its enabled prims.
void stream2_container_add_reference(stream2_container* container);
void stream2_container_drop_reference(stream2_container* container);
// Calls fn for every container in the name table.
void stream2_container_for_each(void (*fn)(stream2_container* container, void* context), void* context);
// The stack of open definitions is not empty.
bool stream2_container_defining();
virtual_pool_manager* stream2_pool_manager();
v_allocator* stream2_permanent_allocator();
