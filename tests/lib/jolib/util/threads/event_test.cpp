#include "lib/jolib/util/threads/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(os_event_record, manual_reset_stays_set_until_reset)
{
    os_event_record e;
    ASSERT_TRUE(os_event_create(&e, true, false));
    EXPECT_EQ(e.manual_reset, 1);
    EXPECT_FALSE(os_event_wait(&e, 0));
    os_event_set(&e);
    EXPECT_TRUE(os_event_wait(&e, 0));
    EXPECT_TRUE(os_event_wait(&e, 0));
    os_event_reset(&e);
    EXPECT_FALSE(os_event_wait(&e, 0));
}

TEST(os_event_record, auto_reset_lets_one_wait_through_per_set)
{
    os_event_record e;
    ASSERT_TRUE(os_event_create(&e, false, true));
    EXPECT_EQ(e.manual_reset, 0);
    EXPECT_TRUE(os_event_wait(&e, 0)) << "created signalled";
    EXPECT_FALSE(os_event_wait(&e, 0));
    os_event_set(&e);
    os_event_set(&e);  // sets do not add up
    EXPECT_TRUE(os_event_wait(&e, 0));
    EXPECT_FALSE(os_event_wait(&e, 0));
}

TEST(os_event_record, manual_reset_releases_every_waiter)
{
    os_event_record e;
    ASSERT_TRUE(os_event_create(&e, true, false));
    std::atomic<int> through{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            if (os_event_wait(&e, OS_WAIT_INFINITE)) {
                through.fetch_add(1);
            }
        });
    }
    os_event_set(&e);
    for (auto& w : waiters) {
        w.join();
    }
    EXPECT_EQ(through.load(), 4);
}

TEST(os_event_record, a_record_without_event_fails_quietly)
{
    os_event_record e;
    os_event_set(&e);
    os_event_reset(&e);
    EXPECT_FALSE(os_event_wait(&e, OS_WAIT_INFINITE)) << "must not block";
    ASSERT_TRUE(os_event_create(&e, true, true));
    os_event_close(&e);
    EXPECT_FALSE(os_event_wait(&e, 0));
    EXPECT_FALSE(os_event_create(nullptr, true, true));
}

}  // namespace
