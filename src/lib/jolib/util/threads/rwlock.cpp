#include "lib/jolib/util/threads/rwlock.h"

#include "lib/jolib/util/threads/thread_data.h"
#include "platform/os/os.h"

namespace {

// Hands each rwlock_mt a slot in the threads' lock counters. Slots 0..127
// go out in order; once all have gone out, slots given back are reused, the
// last given back first. With none free a lock shares slot 0; the counters
// are bookkeeping only, so sharing never decides who may lock.
struct counter_slot_pool {
    os_critical_section lock;
    uint32_t next = 0;
    uint32_t returned[THREAD_LOCK_COUNTER_SLOTS] = {};
    uint32_t returned_count = 0;
};

constinit counter_slot_pool g_slots;

uint32_t& my_counter(uint32_t slot)
{
    return thread_data().lock_counters[slot];
}

// Read depth lives in the low 16 bits, write depth in the high 16; each
// wraps within its half.
void add_read_depth(uint32_t& c, uint32_t delta)
{
    c = (c & 0xFFFF0000u) | ((c + delta) & 0xFFFFu);
}

void add_write_depth(uint32_t& c, uint32_t delta)
{
    c = ((c + (delta << 16)) & 0xFFFF0000u) | (c & 0xFFFFu);
}

}  // namespace

rwlock_mt::rwlock_mt()
{
    os_critical_section_scope g(g_slots.lock);
    if (g_slots.next < THREAD_LOCK_COUNTER_SLOTS) {
        m_slot = g_slots.next++;
        m_owns_slot = true;
    } else if (g_slots.returned_count > 0) {
        m_slot = g_slots.returned[--g_slots.returned_count];
        m_owns_slot = true;
    } else {
        m_slot = 0;
        m_owns_slot = false;
    }
}

rwlock_mt::~rwlock_mt()
{
    // A lock that shares slot 0 gives nothing back: slot 0 still belongs to
    // the lock that took it first.
    if (m_owns_slot) {
        os_critical_section_scope g(g_slots.lock);
        g_slots.returned[g_slots.returned_count++] = m_slot;
    }
}

void rwlock_mt::lock_read()
{
    m_section.enter();
    ++m_readers;
    add_read_depth(my_counter(m_slot), 1);
    m_section.leave();
}

void rwlock_mt::unlock_read()
{
    m_section.enter();
    --m_readers;
    add_read_depth(my_counter(m_slot), ~0u);
    if (m_readers == 0 && m_writers != 0) {
        m_event.set();
    }
    m_section.leave();
}

void rwlock_mt::lock_write()
{
    m_section.enter();
    ++m_writers;
    add_write_depth(my_counter(m_slot), 1);
    // Recursion is recognised by the lock's own owner, not by the thread's
    // counter: a counter slot may be shared by several locks, and a writer
    // of one of them must still wait for the readers of another.
    const uint64_t self = os_thread_current_id();
    if (m_owner == self) {
        ++m_owner_depth;
        return;
    }
    while (m_readers != 0) {
        m_section.leave();
        m_event.wait(OS_WAIT_INFINITE);
        m_section.enter();
    }
    m_owner = self;
    m_owner_depth = 1;
}

void rwlock_mt::unlock_write()
{
    --m_writers;
    add_write_depth(my_counter(m_slot), ~0u);
    if (--m_owner_depth == 0) {
        m_owner = 0;
        // The event is auto-reset and the last reader set it only once; with
        // a second writer still waiting, pass the turn on or it waits for a
        // reader that may never come.
        if (m_writers != 0) {
            m_event.set();
        }
    }
    m_section.leave();
}

os_critical_section* critical_section_init(os_critical_section* section)
{
    return section;
}
