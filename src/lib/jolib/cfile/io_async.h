// Asynchronous reads: three I/O devices, each a worker thread with its own
// queue of read requests ordered by priority. "hdd thread" reads files found
// on the disk or in packfiles read from the disk, "mem thread" memory-resident
// data and "dvd thread" everything else. A caller fills a file_request,
// submits it, then polls, cancels or releases the io_request it gets back.
//
// Every record comes from rings filled at io_system_start: nothing is
// allocated per request. Any thread may submit, poll, cancel and release; a
// request record is owned by one caller at a time.
//
// The destination of a request must stay valid until the request has
// finished: a request released with mode 0 or 1 while it is still queued or
// being read is finished by the worker later, which still writes into it.
#pragma once

#include <atomic>
#include <cstdint>

class v_allocator;
struct cfile_handle;
struct io_device;
struct io_event;

/// The caller's descriptor of one read.
struct file_request {
    const char* name;       // path as given to cfile_open
    const char* extension;  // may be null: replaces the name's extension
    uint64_t offset;
    uint64_t size;
    void* destination;
    uint16_t compressed;  // non-zero: a compressed scatter read into the list below
    uint16_t destination_count;
    const uint64_t* destination_sizes;
    void* const* destinations;
    uint16_t priority;  // higher is served first
    uint16_t priority_extra;
};

enum io_request_state : uint32_t {
    IO_STATE_FREE = 1,
    IO_STATE_QUEUED = 2,
    IO_STATE_READING = 3,
    IO_STATE_CANCEL_REQUESTED = 4,
    IO_STATE_CANCELLED = 5,
    IO_STATE_DONE = 6,
    IO_STATE_NOT_FOUND = 7,
    IO_STATE_READ_FAILED = 9,
};

// Public status (io_request_status).
enum io_status : int32_t {
    IO_STATUS_NONE = 0,
    IO_STATUS_QUEUED = 1,
    IO_STATUS_READING = 2,
    IO_STATUS_DONE = 3,
    IO_STATUS_CANCELLED = 4,
    IO_STATUS_FAILED = 5,
};

/// A device's record of a submitted read. Run-time fields are guarded by the
/// owning device's lock; the state is only changed under it, but may be
/// read without it (polling the status takes no lock).
struct io_request {
    uint32_t use_count;  // bumped each time the record is taken or given back
    file_request request;
    uint32_t tag;
    cfile_handle* handle;  // open while the worker reads
    uint64_t bytes_read;
    std::atomic<uint32_t> state;  // io_request_state
    io_event* waiter;             // set while a thread waits for the finish
    io_event* completion;         // from the event pool when the caller asked
    io_device* device;
    io_request* prev;
    io_request* next;
    bool release_on_completion;
};

constexpr uint32_t IO_DEVICE_COUNT = 3;
constexpr uint32_t IO_DEVICE_HDD = 0;
constexpr uint32_t IO_DEVICE_MEM = 1;
constexpr uint32_t IO_DEVICE_DVD = 2;
constexpr uint32_t IO_MEM_REQUESTS = 64;
constexpr uint32_t IO_DVD_REQUESTS = 300;
constexpr uint32_t IO_EVENT_POOL_SIZE = 6;
constexpr uint16_t IO_BLOCKING_PRIORITY = 117;
// Requests at or below this priority wait while low priorities are off.
constexpr uint16_t IO_LOW_PRIORITY_MAX = 33;

// Fills the event pool and creates the three devices (disk_requests records
// for "hdd thread") and their threads; the records come from `allocator`.
// False when already started, when the records cannot be had or a thread
// cannot be made (nothing is left running then). Needs the thread table.
bool io_system_start(v_allocator* allocator, uint32_t disk_requests);
// Stops every device: sets its quit flag, wakes it and waits for its thread.
void io_system_stop();

void file_request_init(file_request* request);
void file_request_destroy(file_request* request);

// Routes the request to a device and queues it; null for a descriptor
// without a file name, before start-up or when the device's free ring is
// empty. With `completion_event` the request takes an event from the pool
// (none left: it has none, and io_request_wait returns at once).
io_request* file_request_submit(const file_request* request, bool completion_event);
int32_t io_request_status(const io_request* request);
// A queued request is cancelled at once (status 4); one being read is asked
// to stop and reads status 4 once its read has stopped.
void io_request_cancel(io_request* request);
// Mode 0 or 1: gives a finished record back now, or marks an unfinished one
// to be given back when it finishes. Mode 2: waits for the finish, then gives
// it back.
void io_request_release(io_request* request, int32_t mode);
// Waits for the request to finish (on its completion event, or on the
// calling thread's own event when it has none) and returns the completion
// event to the pool.
void io_request_wait(io_request* request);
// Waits until some request has finished (any device, any caller) or
// `timeout_ms` has passed; true for a finish. A finish nobody waited for
// is remembered once, so a finish that comes between a caller's look at its
// requests and this call is not missed; the caller looks again either way.
// For one waiting thread (the streaming thread).
bool io_wait_any_finish(uint32_t timeout_ms);
// Reads the whole file (offset 0, `size` bytes) at priority 117 and waits;
// true when the read is done.
bool io_read_blocking(const char* path, void* destination, uint64_t size);

void io_threads_pause();
bool io_threads_any_paused();
void io_threads_resume();
// Wakes every device that is not paused (the main loop calls it each pass).
void io_threads_wake();

// Whether a device takes requests of priority 33 or less (initially yes).
void io_device_allow_low_priority(uint32_t device, bool allow);
// With throttling on, a device leaves requests below priority 65 waiting
// while the streaming queue's head priority (from `head_priority`; null
// reads 0) is above 64.
void io_device_set_throttle(uint32_t device, bool throttle);
void io_set_stream_head_priority(int32_t (*head_priority)());

// Records on a device's free ring (diagnostics and tests).
uint32_t io_device_free_count(uint32_t device);
// Events left in the event pool (diagnostics and tests).
uint32_t io_event_pool_free_count();

// Test seam: called by a worker after it has opened a request's file and
// before it reads, outside every lock. Null by default.
void io_set_read_hook(void (*hook)(const io_request* request));
