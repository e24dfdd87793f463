#include "lib/jolib/util/threads/rwlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Readers and writers whose blocking the tests cannot observe directly get
// this long to reach their waits; every assertion holds however the threads
// are scheduled, the pause only makes the contended path the likely one.
void let_threads_block()
{
    os_sleep_ms(30);
}

TEST(rwlock_mt, writer_recursion_and_release_leave_the_lock_free)
{
    rwlock_mt lock;
    lock.lock_write();
    lock.lock_write();
    lock.unlock_write();
    lock.unlock_write();

    std::atomic<bool> wrote{false};
    std::thread other([&] {
        lock.lock_write();
        wrote = true;
        lock.unlock_write();
        lock.lock_read();
        lock.unlock_read();
    });
    other.join();
    EXPECT_TRUE(wrote.load());
}

TEST(rwlock_mt, writer_waits_for_the_last_of_three_readers)
{
    rwlock_mt lock;
    std::atomic<int> holding{0};
    os_event release(true, false);
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            lock.lock_read();
            holding.fetch_add(1);
            release.wait();
            holding.fetch_sub(1);  // before unlocking: the writer must see 0
            lock.unlock_read();
        });
    }
    while (holding.load() != 3) {
        os_yield();
    }
    int readers_seen_by_writer = -1;
    std::thread writer([&] {
        lock.lock_write();
        readers_seen_by_writer = holding.load();
        lock.unlock_write();
    });
    let_threads_block();
    // New readers are not held back by the waiting writer.
    std::thread late_reader([&] {
        lock.lock_read();
        lock.unlock_read();
    });
    late_reader.join();

    release.set();
    for (auto& r : readers) {
        r.join();
    }
    writer.join();
    EXPECT_EQ(readers_seen_by_writer, 0);
}

TEST(rwlock_mt, two_waiting_writers_both_get_the_lock)
{
    rwlock_mt lock;
    lock.lock_read();  // holds both writers back
    std::atomic<int> done{0};
    os_event all_done(true, false);
    auto write_once = [&] {
        lock.lock_write();
        lock.unlock_write();
        if (done.fetch_add(1) == 1) {
            all_done.set();
        }
    };
    std::thread w1(write_once);
    std::thread w2(write_once);
    let_threads_block();
    lock.unlock_read();  // one wake-up for two waiting writers

    const bool finished = all_done.wait(10'000);
    EXPECT_TRUE(finished) << "a waiting writer was never woken";
    if (!finished) {
        // Wake the stranded writer so that the test can end.
        lock.lock_read();
        lock.unlock_read();
    }
    w1.join();
    w2.join();
    EXPECT_EQ(done.load(), 2);
}

TEST(rwlock_mt, locks_beyond_128_still_make_writers_wait_for_their_readers)
{
    // More live locks than counter slots: the later ones share slot 0.
    std::vector<std::unique_ptr<rwlock_mt>> locks;
    for (int i = 0; i < 129 + 128; ++i) {
        locks.push_back(std::make_unique<rwlock_mt>());
    }
    rwlock_mt* first = nullptr;
    rwlock_mt* second = nullptr;
    for (const auto& l : locks) {
        if (l->counter_slot() == 0) {
            (first ? second : first) = l.get();
        }
    }
    ASSERT_NE(second, nullptr);

    std::atomic<int> reader_holds{0};
    os_event release(true, false);
    std::thread reader([&] {
        second->lock_read();
        reader_holds = 1;
        release.wait();
        reader_holds = 0;
        second->unlock_read();
    });
    while (reader_holds.load() == 0) {
        os_yield();
    }
    int seen = -1;
    std::thread writer([&] {
        first->lock_write();  // this thread's slot-0 counter now shows a write
        second->lock_write();
        seen = reader_holds.load();
        second->unlock_write();
        first->unlock_write();
    });
    let_threads_block();
    release.set();
    reader.join();
    writer.join();
    EXPECT_EQ(seen, 0) << "the writer went past a reader of the other lock";
}

TEST(rwlock_mt, readers_and_writers_from_many_threads_keep_data_consistent)
{
    rwlock_mt lock;
    uint64_t a = 0;
    uint64_t b = 0;  // always equal to a outside the write lock
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if ((i + t) % 4 == 0) {
                    lock.lock_write();
                    lock.lock_write();
                    ++a;
                    ++b;
                    lock.unlock_write();
                    lock.unlock_write();
                } else {
                    lock.lock_read();
                    if (a != b) {
                        mismatches.fetch_add(1);
                    }
                    lock.unlock_read();
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(a, 6u * 500u);
}

TEST(rwlock_guard_release, unlocks_the_side_it_was_given)
{
    struct recording_lock : rwlock {
        std::string calls;
        void lock_read() override { calls += "lr "; }
        void unlock_read() override { calls += "ur "; }
        void lock_write() override { calls += "lw "; }
        void unlock_write() override { calls += "uw "; }
    } lock;
    {
        rwlock_guard_release write(&lock, true);
        rwlock_guard_release read(&lock, false);
        rwlock_guard_release none(nullptr, true);
    }
    EXPECT_EQ(lock.calls, "ur uw ");
}

}  // namespace
