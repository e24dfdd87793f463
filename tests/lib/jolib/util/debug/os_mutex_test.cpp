#include "lib/jolib/util/debug/os_mutex.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/os/os.h"

namespace {

TEST(os_mutex, owner_reenters_and_other_threads_wait)
{
    os_mutex m;
    os_mutex_create(&m);
    ASSERT_NE(m.handle, OS_MUTEX_INVALID_HANDLE);
    EXPECT_TRUE(os_mutex_wait(&m, true));
    EXPECT_TRUE(os_mutex_wait(&m, false));  // re-entrant

    struct ctx {
        os_mutex* m;
        std::atomic<int> tried{-1};
        std::atomic<int> owned{0};
    } c{&m};
    os_thread* t = os_thread_create(
        [](void* p) {
            auto* shared = static_cast<ctx*>(p);
            shared->tried = os_mutex_wait(shared->m, false) ? 1 : 0;
            os_mutex_wait(shared->m, true);
            shared->owned = 1;
            os_mutex_release(shared->m);
        },
        &c, 0, "mutex_test");
    ASSERT_NE(t, nullptr);
    while (c.tried.load() < 0) {
        os_yield();
    }
    EXPECT_EQ(c.tried.load(), 0);
    os_mutex_release(&m);
    EXPECT_EQ(c.owned.load(), 0);  // still held once
    os_mutex_release(&m);
    EXPECT_TRUE(os_thread_join(t));
    EXPECT_EQ(c.owned.load(), 1);

    os_mutex_close(&m);
    EXPECT_EQ(m.handle, OS_MUTEX_INVALID_HANDLE);
    EXPECT_FALSE(os_mutex_wait(&m, true));
    os_mutex_close(&m);  // closing the invalid handle does nothing
}

}  // namespace
