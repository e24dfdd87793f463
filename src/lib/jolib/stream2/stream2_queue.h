// The streaming queue: takes memory for requested containers from their
// streaming allocators, issues the file reads, runs the load functions once
// the data is in, aborts loads whose last reference went and unloads released
// containers. One step per stream2_process_queue call, on the streaming
// thread only.
#pragma once

#include <cstdint>

struct stream2_container;

// Ids the streaming system registers for owner files (prepackaged
// definitions loaded on demand).
constexpr uint8_t STREAM2_DESTUB_ALLOCATOR = 254;
constexpr uint8_t STREAM2_DESTUB_PRIM = 254;
constexpr uint8_t STREAM2_DESTUB_PRIM_BUF = 253;
constexpr uint8_t STREAM2_DESTUB_CONTAINER = 254;

// One step; true while there is more work. Off the streaming thread it does
// nothing and answers true.
bool stream2_process_queue(bool with_reference_only, bool stop_after_one_unload);
bool stream2_is_busy();
// Whether the head of the load queue has reads out, that is whether the
// next step can only go on once one finishes (io_wait_any_finish). False
// off the streaming thread.
bool stream2_reads_pending();
uint32_t stream2_queue_length();
bool stream2_is_waiting_for_memory();
// Priority of the head of the load queue, 0 when empty (the I/O threads read it).
int32_t stream2_get_queue_priority();

// The game core's memory-wait notice: true when the head starts waiting for
// memory, false when it stops.
void stream2_set_memory_wait_hook(void (*hook)(bool waiting));
// The microsecond clock of time-sliced loads (null: the performance counter).
void stream2_set_clock(uint64_t (*microseconds)());

// ---- used by the container interface ----

void stream2_enqueue(stream2_container* container);
void stream2_dequeue(stream2_container* container);
void stream2_unload_list_add(stream2_container* container);
void stream2_unload_list_remove(stream2_container* container);
void stream2_container_abort(stream2_container* container);
// Releases the memory of the container's free-after-load prims.
void stream2_container_free_after_load(stream2_container* container);
// Requests (or releases) the owner container of a stub-capable container;
// the release answers whether it did something.
bool stream2_owner_request(stream2_container* container);
bool stream2_owner_release(stream2_container* container);
// Registers the owner-file allocator, prim types and container type, and
// makes the "stream2 dynamic container pp" pool; forgets the lists.
bool stream2_queue_init();
