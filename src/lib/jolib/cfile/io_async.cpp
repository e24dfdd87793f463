#include "lib/jolib/cfile/io_async.h"

#include <atomic>
#include <cstring>
#include <new>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/threads/thread.h"
#include "platform/os/os.h"

/// An event of the pool, or a thread's own waiter event. Auto-reset: one
/// finish wakes one waiter.
struct io_event {
    os_event event{false, false};
    io_event* next_free = nullptr;
};

namespace {

// A doubly linked run of request records.
struct io_ring {
    io_request* head = nullptr;
    io_request* tail = nullptr;
    uint32_t count = 0;

    void push_back(io_request* r)
    {
        r->prev = tail;
        r->next = nullptr;
        (tail != nullptr ? tail->next : head) = r;
        tail = r;
        ++count;
    }
    void insert_before(io_request* at, io_request* r)
    {
        r->next = at;
        r->prev = at->prev;
        (at->prev != nullptr ? at->prev->next : head) = r;
        at->prev = r;
        ++count;
    }
    void unlink(io_request* r)
    {
        (r->prev != nullptr ? r->prev->next : head) = r->next;
        (r->next != nullptr ? r->next->prev : tail) = r->prev;
        r->prev = nullptr;
        r->next = nullptr;
        --count;
    }
};

// The worker's stack: 64 KiB, as the device threads are meant to run;
// sanitizer builds need room for their redzones and shadow frames.
#ifdef SKYLINE_SANITIZED
constexpr uint32_t IO_THREAD_STACK = 512 * 1024;
#else
constexpr uint32_t IO_THREAD_STACK = 64 * 1024;
#endif
constexpr int32_t IO_THREAD_PRIORITY = 1;
// A name read as it is must fit here (any content name, such as a packed
// container's name and ".str2_pc"); a name with its extension replaced must
// keep to 64 characters. A longer one fails (7) rather than being cut to some
// other file's name.
constexpr size_t IO_PATH_SIZE = 256;
constexpr size_t IO_REPLACED_PATH_SIZE = 65;
// How long a worker that has run dry looks for new requests before it
// sleeps (in os_perf_counter ticks: 50 us). A container's requests come in
// bursts one queue step apart, and waking a sleeping thread takes longer
// than reading a small file.
constexpr uint64_t IO_LINGER_TICKS = os_perf_frequency() / 20000;

}  // namespace

/// One device: a worker thread and its rings. `lock` guards the rings, the
/// request states and the current request; the flags are atomics so that
/// pause, resume and the priority switches need no lock.
struct io_device {
    os_event wake{false, false};
    os_critical_section lock;
    thread_handle thread = THREAD_HANDLE_NONE;
    const char* name = "";
    std::atomic<bool> quit{false};
    std::atomic<bool> allow_low{true};
    std::atomic<bool> throttle{false};
    std::atomic<bool> busy{false};
    std::atomic<bool> paused{false};
    io_ring free_ring;
    io_ring pending;
    io_ring completed;
    io_request* current = nullptr;
    io_request* records = nullptr;
    uint32_t record_count = 0;
    // Requests queued so far; changed under the lock, watched by the worker
    // while it looks for more work before it sleeps.
    std::atomic<uint32_t> submitted{0};
};

namespace {

io_device g_devices[IO_DEVICE_COUNT];
const char* const g_device_names[IO_DEVICE_COUNT] = {"hdd thread", "mem thread", "dvd thread"};
bool g_started = false;

io_event g_events[IO_EVENT_POOL_SIZE];
io_event* g_event_free = nullptr;
uint32_t g_event_free_count = 0;
os_critical_section g_event_lock;

// Set by every finish: the streaming thread waits on it for whichever of
// its reads ends first. Auto-reset, one waiter.
os_event g_any_finished{false, false};

std::atomic<int32_t (*)()> g_stream_head_priority{nullptr};
std::atomic<void (*)(const io_request*)> g_read_hook{nullptr};

// Each thread waits for releases and event-less requests on its own event,
// which no other thread can exhaust.
thread_local io_event t_waiter;

io_event* event_take()
{
    os_critical_section_scope guard(g_event_lock);
    io_event* const e = g_event_free;
    if (e != nullptr) {
        g_event_free = e->next_free;
        e->next_free = nullptr;
        --g_event_free_count;
    }
    return e;
}

void event_give(io_event* e)
{
    if (e == nullptr) {
        return;
    }
    // A finish nobody waited for leaves the event set: clear it so that its
    // next owner does not return from its wait at once.
    e->event.reset();
    os_critical_section_scope guard(g_event_lock);
    e->next_free = g_event_free;
    g_event_free = e;
    ++g_event_free_count;
}

bool is_final(uint32_t state)
{
    return state >= IO_STATE_CANCELLED && state <= IO_STATE_READ_FAILED;
}

bool build_path(const file_request& request, char* path)
{
    if (request.name == nullptr) {
        return false;
    }
    if (request.extension == nullptr) {
        const size_t n = std::strlen(request.name);
        if (n >= IO_PATH_SIZE) {
            return false;
        }
        std::memcpy(path, request.name, n + 1);
        return true;
    }
    return path_set_extension(path, IO_REPLACED_PATH_SIZE, request.name, request.extension);
}

// Puts a record back on the free ring. Under the device lock.
void give_back(io_device* d, io_request* r)
{
    ++r->use_count;
    r->state = IO_STATE_FREE;
    std::memset(&r->request, 0, sizeof r->request);
    r->release_on_completion = false;
    r->waiter = nullptr;
    event_give(r->completion);
    r->completion = nullptr;
    r->handle = nullptr;
    d->free_ring.push_back(r);
}

// Sets a final state, wakes whoever waits and files the record. Under the
// device lock; the record is on no ring.
void finish_locked(io_device* d, io_request* r, uint32_t state)
{
    r->state = state;
    if (r->waiter != nullptr) {
        r->waiter->event.set();
        r->waiter = nullptr;
    }
    if (r->completion != nullptr) {
        r->completion->event.set();
    }
    g_any_finished.set();
    if (r->release_on_completion) {
        give_back(d, r);
    } else {
        d->completed.push_back(r);
    }
}

void complete(io_device* d, io_request* r, uint32_t state)
{
    os_critical_section_scope guard(d->lock);
    r->handle = nullptr;
    d->current = nullptr;
    // A cancel that came in while the file was read wins over how the read
    // ended: the caller asked for the request to stop.
    if (r->state == IO_STATE_CANCEL_REQUESTED) {
        state = IO_STATE_CANCELLED;
    }
    finish_locked(d, r, state);
}

// Waits until the request is final, on the calling thread's own event.
void wait_final(io_request* r)
{
    io_device* const d = r->device;
    d->lock.enter();
    while (!is_final(r->state) && r->state != IO_STATE_FREE) {
        r->waiter = &t_waiter;
        d->lock.leave();
        t_waiter.event.wait();
        d->lock.enter();
    }
    d->lock.leave();
}

void read_one(io_device* d, io_request* r, const file_request& request)
{
    char path[IO_PATH_SIZE];
    if (!build_path(request, path)) {
        complete(d, r, IO_STATE_NOT_FOUND);
        return;
    }
    cfile_handle* const h = cfile_open(path, "rb", 0, 1, CFILE_PATH_ANY);
    if (h == nullptr) {
        complete(d, r, IO_STATE_NOT_FOUND);
        return;
    }
    bool cancelled = false;
    {
        // Recorded under the lock: from here on a cancel aborts the read.
        os_critical_section_scope guard(d->lock);
        cancelled = r->state == IO_STATE_CANCEL_REQUESTED;
        r->handle = cancelled ? nullptr : h;
    }
    if (cancelled) {
        cfile_close(h);
        complete(d, r, IO_STATE_CANCELLED);
        return;
    }
    if (void (*hook)(const io_request*) = g_read_hook.load()) {
        hook(r);
    }

    uint32_t state = IO_STATE_DONE;
    uint64_t bytes = 0;
    // A refused seek (past the end, or inside a compressed archive) must not
    // read from wherever the handle stands.
    if (!cfile_seek(h, static_cast<int64_t>(request.offset), 0)) {
        state = IO_STATE_READ_FAILED;
    } else if (request.compressed != 0) {
        bytes = cfile_read_scatter(request.destinations, h, request.destination_sizes, request.destination_count);
    } else {
        bytes = cfile_read(request.destination, request.size, h, true);
        // A read that could not start (no destination) leaves no error state
        // behind, but it is not a finished read either.
        if (bytes != request.size && cfile_error(h) == CFILE_ERROR_NONE) {
            state = IO_STATE_READ_FAILED;
        }
    }
    if (state == IO_STATE_DONE) {
        const int32_t error = cfile_error(h);
        state = error == CFILE_ERROR_NONE    ? IO_STATE_DONE
                : error == CFILE_ERROR_ABORT ? IO_STATE_CANCELLED
                                             : IO_STATE_READ_FAILED;
    }
    {
        // Cancel touches the handle only under the lock and only while it is
        // recorded here: forget it before closing.
        os_critical_section_scope guard(d->lock);
        r->handle = nullptr;
        r->bytes_read = bytes;
    }
    cfile_close(h);
    complete(d, r, state);
}

// The pending head when the worker may take it now, else null. Under the lock.
io_request* next_to_read(io_device* d)
{
    io_request* const head = d->pending.head;
    if (head == nullptr) {
        return nullptr;
    }
    const uint16_t priority = head->request.priority;
    if (priority <= IO_LOW_PRIORITY_MAX && !d->allow_low.load()) {
        return nullptr;
    }
    if (d->throttle.load() && priority < 65) {
        int32_t (*const query)() = g_stream_head_priority.load();
        if (query != nullptr && query() > 64) {
            return nullptr;
        }
    }
    return head;
}

// After a read, waits up to IO_LINGER_TICKS for a request submitted after
// `seen` (or the quit flag); false when none came. Yields meanwhile, so the
// core is not held from other work.
bool linger(io_device* d, uint32_t seen)
{
    const uint64_t until = os_perf_counter() + IO_LINGER_TICKS;
    do {
        if (d->submitted.load(std::memory_order_relaxed) != seen || d->quit.load()) {
            return true;
        }
        os_yield();
    } while (os_perf_counter() < until);
    return false;
}

uint32_t worker(void* arg)
{
    io_device* const d = static_cast<io_device*>(arg);
    bool read_some = false;
    uint32_t seen = 0;
    for (;;) {
        d->busy.store(false);
        // A request that comes while the worker lingers leaves the event set:
        // the next wait returns at once and finds nothing, which is harmless.
        if (!read_some || !linger(d, seen)) {
            d->wake.wait();
        }
        read_some = false;
        for (;;) {
            if (d->quit.load()) {
                return 0;
            }
            if (d->paused.load()) {
                break;
            }
            io_request* r = nullptr;
            file_request request;
            {
                os_critical_section_scope guard(d->lock);
                r = next_to_read(d);
                if (r == nullptr) {
                    seen = d->submitted.load(std::memory_order_relaxed);
                    break;
                }
                d->pending.unlink(r);
                r->state = IO_STATE_READING;
                d->current = r;
                d->busy.store(true);
                // The caller may clear its descriptor by releasing the record
                // while it is read: read from a copy.
                request = r->request;
            }
            read_one(d, r, request);
            read_some = true;
        }
    }
}

}  // namespace

bool io_system_start(v_allocator* allocator, uint32_t disk_requests)
{
    if (g_started || allocator == nullptr || disk_requests == 0) {
        return false;
    }
    const uint32_t counts[IO_DEVICE_COUNT] = {disk_requests, IO_MEM_REQUESTS, IO_DVD_REQUESTS};
    io_request* blocks[IO_DEVICE_COUNT] = {};
    const bool stack_pool = allocator->is_stack_pool();
    const uint64_t top = stack_pool ? allocator->set_mark() : 0;
    auto give_back_blocks = [&]() {
        if (stack_pool) {
            allocator->release_to(top);
        } else if (allocator->supports_free()) {
            for (io_request* b : blocks) {
                if (b != nullptr) {
                    allocator->free(b);
                }
            }
        }
    };
    for (uint32_t i = 0; i < IO_DEVICE_COUNT; ++i) {
        blocks[i] = static_cast<io_request*>(allocator->alloc(sizeof(io_request) * counts[i], alignof(io_request)));
        if (blocks[i] == nullptr) {
            give_back_blocks();
            return false;
        }
    }
    {
        os_critical_section_scope guard(g_event_lock);
        g_event_free = nullptr;
        g_event_free_count = 0;
        g_any_finished.reset();
        for (io_event& e : g_events) {
            e.event.reset();
            e.next_free = g_event_free;
            g_event_free = &e;
            ++g_event_free_count;
        }
    }
    for (uint32_t i = 0; i < IO_DEVICE_COUNT; ++i) {
        io_device& d = g_devices[i];
        os_critical_section_scope guard(d.lock);
        d.name = g_device_names[i];
        d.quit.store(false);
        d.allow_low.store(true);
        d.throttle.store(false);
        d.busy.store(false);
        d.paused.store(false);
        d.free_ring = io_ring{};
        d.pending = io_ring{};
        d.completed = io_ring{};
        d.current = nullptr;
        d.records = blocks[i];
        d.record_count = counts[i];
        d.wake.reset();
        for (uint32_t k = 0; k < counts[i]; ++k) {
            new (&d.records[k]) io_request{};
            d.records[k].state = IO_STATE_FREE;
            d.records[k].device = &d;
            d.free_ring.push_back(&d.records[k]);
        }
    }
    for (uint32_t i = 0; i < IO_DEVICE_COUNT; ++i) {
        io_device& d = g_devices[i];
        d.thread = thread_create(worker, &d, THREAD_ROLE_IO, IO_THREAD_PRIORITY, d.name, IO_THREAD_STACK);
        if (d.thread == THREAD_HANDLE_NONE) {
            for (uint32_t k = 0; k < i; ++k) {
                g_devices[k].quit.store(true);
                g_devices[k].wake.set();
                thread_wait(g_devices[k].thread);
                g_devices[k].thread = THREAD_HANDLE_NONE;
            }
            give_back_blocks();
            return false;
        }
    }
    g_started = true;
    return true;
}

void io_system_stop()
{
    if (!g_started) {
        return;
    }
    for (io_device& d : g_devices) {
        d.quit.store(true);
        d.wake.set();
        thread_wait(d.thread);
        d.thread = THREAD_HANDLE_NONE;
    }
    g_started = false;
}

void file_request_init(file_request* request)
{
    if (request != nullptr) {
        std::memset(request, 0, sizeof *request);
    }
}

void file_request_destroy(file_request* request)
{
    file_request_init(request);
}

io_request* file_request_submit(const file_request* request, bool completion_event)
{
    if (request == nullptr || request->name == nullptr || !g_started) {
        return nullptr;
    }
    uint32_t device = IO_DEVICE_HDD;
    char path[IO_PATH_SIZE];
    if (build_path(*request, path)) {
        const int32_t path_id = cfile_find_path_id(path);
        device = path_id == CFILE_PATH_DISK     ? IO_DEVICE_HDD
                 : path_id == CFILE_PATH_MEMORY ? IO_DEVICE_MEM
                                                : IO_DEVICE_DVD;
    }
    io_device* const d = &g_devices[device];
    io_request* r = nullptr;
    {
        os_critical_section_scope guard(d->lock);
        r = d->free_ring.head;
        if (r == nullptr) {
            return nullptr;
        }
        d->free_ring.unlink(r);
        ++r->use_count;
        r->request = *request;
        r->tag = 0;
        r->handle = nullptr;
        r->bytes_read = 0;
        r->waiter = nullptr;
        r->completion = completion_event ? event_take() : nullptr;
        r->device = d;
        r->release_on_completion = false;
        r->state = IO_STATE_QUEUED;
        // Before the first request of lower priority: higher priorities
        // first, first come first served among equals.
        io_request* at = d->pending.head;
        while (at != nullptr && at->request.priority >= request->priority) {
            at = at->next;
        }
        if (at != nullptr) {
            d->pending.insert_before(at, r);
        } else {
            d->pending.push_back(r);
        }
        d->submitted.fetch_add(1, std::memory_order_relaxed);
    }
    d->wake.set();
    return r;
}

int32_t io_request_status(const io_request* request)
{
    if (request == nullptr || request->device == nullptr) {
        return IO_STATUS_NONE;
    }
    // Polled in loops while the worker reads: taking the device lock here
    // would make the worker wait for the poller at every step of a read. The
    // store of a final state publishes the bytes read before it.
    const uint32_t state = request->state.load(std::memory_order_acquire);
    switch (state) {
        case IO_STATE_QUEUED:
            return IO_STATUS_QUEUED;
        case IO_STATE_READING:
        case IO_STATE_CANCEL_REQUESTED:
            return IO_STATUS_READING;
        case IO_STATE_DONE:
            return IO_STATUS_DONE;
        case IO_STATE_CANCELLED:
            return IO_STATUS_CANCELLED;
        case IO_STATE_NOT_FOUND:
        case 8:
        case IO_STATE_READ_FAILED:
            return IO_STATUS_FAILED;
        default:
            return IO_STATUS_NONE;
    }
}

void io_request_cancel(io_request* request)
{
    if (request == nullptr || request->device == nullptr) {
        return;
    }
    io_device* const d = request->device;
    os_critical_section_scope guard(d->lock);
    if (request->state == IO_STATE_QUEUED) {
        d->pending.unlink(request);
        finish_locked(d, request, IO_STATE_CANCELLED);
    } else if (request->state == IO_STATE_READING) {
        request->state = IO_STATE_CANCEL_REQUESTED;
        // A memory file is copied in one step and has nothing to stop.
        if (request->handle != nullptr && request->handle->device_kind != CFILE_DEVICE_MEMORY) {
            cfile_abort(request->handle);
        }
    }
}

void io_request_release(io_request* request, int32_t mode)
{
    if (request == nullptr || request->device == nullptr) {
        return;
    }
    io_device* const d = request->device;
    if (mode == 2) {
        wait_final(request);
    }
    os_critical_section_scope guard(d->lock);
    const uint32_t state = request->state;
    if (state == IO_STATE_QUEUED || state == IO_STATE_READING || state == IO_STATE_CANCEL_REQUESTED) {
        // The worker gives it back when it finishes. A queued request whose
        // descriptor is cleared opens nothing and writes nothing.
        request->release_on_completion = true;
        std::memset(&request->request, 0, sizeof request->request);
        return;
    }
    if (is_final(state)) {
        d->completed.unlink(request);
        give_back(d, request);
    }
}

void io_request_wait(io_request* request)
{
    if (request == nullptr || request->device == nullptr) {
        return;
    }
    io_event* completion;
    {
        os_critical_section_scope guard(request->device->lock);
        completion = request->completion;
    }
    if (completion == nullptr) {
        wait_final(request);
        return;
    }
    completion->event.wait();
    {
        os_critical_section_scope guard(request->device->lock);
        request->completion = nullptr;
    }
    event_give(completion);
}

bool io_wait_any_finish(uint32_t timeout_ms)
{
    return g_any_finished.wait(timeout_ms);
}

bool io_read_blocking(const char* path, void* destination, uint64_t size)
{
    file_request request;
    file_request_init(&request);
    request.name = path;
    request.size = size;
    request.destination = destination;
    request.priority = IO_BLOCKING_PRIORITY;
    io_request* const r = file_request_submit(&request, true);
    if (r == nullptr) {
        return false;
    }
    // Without a completion event (the pool is empty) the wait falls back to
    // this thread's own event: returning before the read has finished would
    // leave the worker writing into the caller's buffer.
    io_request_wait(r);
    const int32_t status = io_request_status(r);
    io_request_release(r, 0);
    return status == IO_STATUS_DONE;
}

void io_threads_pause()
{
    for (io_device& d : g_devices) {
        d.paused.store(true);
    }
}

bool io_threads_any_paused()
{
    for (io_device& d : g_devices) {
        if (d.paused.load()) {
            return true;
        }
    }
    return false;
}

void io_threads_resume()
{
    for (io_device& d : g_devices) {
        d.paused.store(false);
        d.wake.set();
    }
}

void io_threads_wake()
{
    for (io_device& d : g_devices) {
        if (!d.paused.load()) {
            d.wake.set();
        }
    }
}

void io_device_allow_low_priority(uint32_t device, bool allow)
{
    if (device < IO_DEVICE_COUNT) {
        g_devices[device].allow_low.store(allow);
        g_devices[device].wake.set();
    }
}

void io_device_set_throttle(uint32_t device, bool throttle)
{
    if (device < IO_DEVICE_COUNT) {
        g_devices[device].throttle.store(throttle);
        g_devices[device].wake.set();
    }
}

void io_set_stream_head_priority(int32_t (*head_priority)())
{
    g_stream_head_priority.store(head_priority);
}

uint32_t io_device_free_count(uint32_t device)
{
    if (device >= IO_DEVICE_COUNT) {
        return 0;
    }
    os_critical_section_scope guard(g_devices[device].lock);
    return g_devices[device].free_ring.count;
}

uint32_t io_event_pool_free_count()
{
    os_critical_section_scope guard(g_event_lock);
    return g_event_free_count;
}

void io_set_read_hook(void (*hook)(const io_request* request))
{
    g_read_hook.store(hook);
}
