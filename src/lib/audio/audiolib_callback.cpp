#include "lib/audio/audiolib_callback.h"

#include <atomic>
#include <cstring>

#include "lib/jolib/util/containers/lockfree_index_stack.h"
#include "lib/jolib/util/threads/event.h"
#include "lib/jolib/util/time/os_timer.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t k_total = AUDIOLIB_CALLBACK_RECORDS + AUDIOLIB_CALLBACK_RESERVE;

struct callback_queue {
    audiolib_callback_record records[k_total];
    std::atomic<uint32_t> links[k_total];
    // Records 0 to 999 are general, the rest the reserve; a freed record goes
    // back to the list its index belongs to.
    lockfree_index_stack general;
    lockfree_index_stack reserve;
    os_critical_section fifo_lock;
    uint32_t fifo_next[k_total];
    uint32_t fifo_head = LOCKFREE_INDEX_NONE;
    uint32_t fifo_tail = LOCKFREE_INDEX_NONE;
    os_event_record wake;
    std::atomic<uint32_t> dropped{0};
};

callback_queue g_queue;

bool may_use_reserve(uint32_t type)
{
    return type != AUDIOLIB_CB_STARTED && type != AUDIOLIB_CB_MARKER && type != AUDIOLIB_CB_PAUSED;
}

void free_record(uint32_t index)
{
    if (index < AUDIOLIB_CALLBACK_RECORDS) {
        g_queue.general.push(index);
    } else {
        g_queue.reserve.push(index);
    }
}

// A cleared, time-stamped record of the type, or null (counted as dropped).
audiolib_callback_record* take_free(uint32_t type, uint32_t* index)
{
    *index = g_queue.general.pop();
    if (*index == LOCKFREE_INDEX_NONE && may_use_reserve(type)) {
        *index = g_queue.reserve.pop();
    }
    if (*index == LOCKFREE_INDEX_NONE) {
        g_queue.dropped.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    audiolib_callback_record* r = &g_queue.records[*index];
    std::memset(&r->payload, 0, sizeof(r->payload));
    r->time_ms = os_timer_get(1000);
    r->type = type;
    r->value = 0;
    return r;
}

void enqueue(uint32_t index)
{
    {
        os_critical_section_scope scope(g_queue.fifo_lock);
        g_queue.fifo_next[index] = LOCKFREE_INDEX_NONE;
        if (g_queue.fifo_tail == LOCKFREE_INDEX_NONE) {
            g_queue.fifo_head = index;
        } else {
            g_queue.fifo_next[g_queue.fifo_tail] = index;
        }
        g_queue.fifo_tail = index;
    }
    os_event_set(&g_queue.wake);
}

uint32_t dequeue()
{
    os_critical_section_scope scope(g_queue.fifo_lock);
    const uint32_t index = g_queue.fifo_head;
    if (index != LOCKFREE_INDEX_NONE) {
        g_queue.fifo_head = g_queue.fifo_next[index];
        if (g_queue.fifo_head == LOCKFREE_INDEX_NONE) {
            g_queue.fifo_tail = LOCKFREE_INDEX_NONE;
        }
    }
    return index;
}

}  // namespace

bool audiolib_callback_queue_init()
{
    {
        os_critical_section_scope scope(g_queue.fifo_lock);
        g_queue.fifo_head = LOCKFREE_INDEX_NONE;
        g_queue.fifo_tail = LOCKFREE_INDEX_NONE;
    }
    // Both lists thread through one link array; the reserve's indices start
    // after the general ones, so it is filled by hand.
    g_queue.general.init(g_queue.links, AUDIOLIB_CALLBACK_RECORDS, true);
    g_queue.reserve.init(g_queue.links, k_total, false);
    for (uint32_t i = k_total; i > AUDIOLIB_CALLBACK_RECORDS; --i) {
        g_queue.reserve.push(i - 1);
    }
    g_queue.dropped.store(0, std::memory_order_relaxed);
    return os_event_create(&g_queue.wake, false, false);
}

void audiolib_callback_queue_term()
{
    for (uint32_t i = dequeue(); i != LOCKFREE_INDEX_NONE; i = dequeue()) {
        free_record(i);
    }
    os_event_close(&g_queue.wake);
}

bool audiolib_callback_post(uint32_t type, uint64_t value)
{
    uint32_t index = 0;
    audiolib_callback_record* r = take_free(type, &index);
    if (r == nullptr) {
        return false;
    }
    r->value = value;
    enqueue(index);
    return true;
}

bool audiolib_callback_post_data(uint32_t type, const void* pointer, int32_t integer)
{
    uint32_t index = 0;
    audiolib_callback_record* r = take_free(type, &index);
    if (r == nullptr) {
        return false;
    }
    r->value = reinterpret_cast<uintptr_t>(pointer);
    r->payload.integer = integer;
    enqueue(index);
    return true;
}

bool audiolib_callback_post_label(uint32_t type, uint64_t value, const char* label)
{
    uint32_t index = 0;
    audiolib_callback_record* r = take_free(type, &index);
    if (r == nullptr) {
        return false;
    }
    r->value = value;
    if (label != nullptr) {
        const size_t n = strnlen(label, AUDIOLIB_CALLBACK_LABEL_SIZE);
        if (n < AUDIOLIB_CALLBACK_LABEL_SIZE) {
            std::memcpy(r->payload.label, label, n);
        }
    }
    enqueue(index);
    return true;
}

bool audiolib_callback_take(audiolib_callback_record* out)
{
    const uint32_t index = dequeue();
    if (index == LOCKFREE_INDEX_NONE) {
        return false;
    }
    *out = g_queue.records[index];
    free_record(index);
    return true;
}

bool audiolib_callback_wait(uint32_t timeout_ms)
{
    return os_event_wait(&g_queue.wake, timeout_ms);
}

uint32_t audiolib_callback_dropped()
{
    return g_queue.dropped.load(std::memory_order_relaxed);
}

void audiolib_callback_wake()
{
    os_event_set(&g_queue.wake);
}
