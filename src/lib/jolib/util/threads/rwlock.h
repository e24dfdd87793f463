// Reader/writer locks. All share one interface so that a container can take
// whichever its users need: rwlock_mt for data shared between threads,
// rwlock_cs where plain mutual exclusion is enough, rwlock_st for data that
// only one thread touches.
#pragma once

#include <cstdint>

#include "platform/os/os.h"

class rwlock {
public:
    virtual ~rwlock() = default;
    virtual void lock_read() = 0;
    virtual void unlock_read() = 0;
    virtual void lock_write() = 0;
    virtual void unlock_write() = 0;
};

/// Any number of readers or one writer; the writer may lock again (and must
/// unlock as often). New readers wait only while a writer holds the lock, so
/// a writer that waits for readers to leave does not hold new ones back.
/// A thread that holds a read lock must not ask for the write lock.
class rwlock_mt : public rwlock {
public:
    rwlock_mt();
    ~rwlock_mt() override;
    rwlock_mt(const rwlock_mt&) = delete;
    rwlock_mt& operator=(const rwlock_mt&) = delete;

    void lock_read() override;
    void unlock_read() override;
    void lock_write() override;
    void unlock_write() override;

    // The slot of this lock's counter in every thread's counters (0..127).
    uint32_t counter_slot() const { return m_slot; }

private:
    os_critical_section m_section;   // held by the writer for as long as it writes
    os_event m_event{false, false};  // auto-reset: "a waiting writer may look again"
    int32_t m_readers = 0;
    int32_t m_writers = 0;  // held and waiting write locks, recursion included
    uint32_t m_slot = 0;
    bool m_owns_slot = false;  // false when sharing slot 0 because all were taken
    uint64_t m_owner = 0;      // thread id of the writer holding the lock, 0 for none
    uint32_t m_owner_depth = 0;
};

/// Every lock enters one critical section, every unlock leaves it: readers
/// exclude each other too.
class rwlock_cs : public rwlock {
public:
    void lock_read() override { m_section.enter(); }
    void unlock_read() override { m_section.leave(); }
    void lock_write() override { m_section.enter(); }
    void unlock_write() override { m_section.leave(); }

private:
    os_critical_section m_section;
};

/// For data used by one thread: every operation does nothing.
class rwlock_st : public rwlock {
public:
    void lock_read() override {}
    void unlock_read() override {}
    void lock_write() override {}
    void unlock_write() override {}

private:
    [[maybe_unused]] uint32_t m_lock_word = 0;  // always 0
};

/// Ends a scoped lock taken by its user: unlock_write when `write` is set,
/// else unlock_read.
struct rwlock_guard_release {
    uint8_t write;
    rwlock* lock;

    rwlock_guard_release(rwlock* l, bool w) : write(w ? 1 : 0), lock(l) {}
    rwlock_guard_release(const rwlock_guard_release&) = delete;
    rwlock_guard_release& operator=(const rwlock_guard_release&) = delete;
    ~rwlock_guard_release()
    {
        if (!lock) {
            return;
        }
        if (write) {
            lock->unlock_write();
        } else {
            lock->unlock_read();
        }
    }
};

// Critical sections are ready when constructed (there is no spin count or
// debug information to set here); returns the section.
os_critical_section* critical_section_init(os_critical_section* section);
