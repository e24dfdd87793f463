#include "tkonline/async/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "tkonline/http/httpfuture.h"
#include "tkonline_fixture.h"

using namespace tk;
using async::Dispatcher;
using async::DispatcherHandle;
using async::DispatcherJob;

namespace {

constexpr int64_t kMs = 1000000;

// Virtual time for one dispatcher thread: sleeping advances it.
struct FakeClock {
    int64_t Now = 0;
    int64_t Slept = 0;

    async::DispatcherClock Make()
    {
        return async::DispatcherClock{[](void* self) { return static_cast<FakeClock*>(self)->Now; },
                                      [](void* self, int64_t ns) {
                                          static_cast<FakeClock*>(self)->Now += ns;
                                          static_cast<FakeClock*>(self)->Slept += ns;
                                      },
                                      this};
    }
};

// Runs `body` on a new thread that is a registered dispatcher with a fake
// clock; the thread (and its dispatcher state) ends before this returns.
void OnDispatcher(const std::function<void(FakeClock&)>& body)
{
    std::thread thread([&body] {
        Dispatcher& d = Dispatcher::Instance();
        ASSERT_FALSE(d.CreateDispatcher("TestDispatch").IsEmpty());
        FakeClock clock;
        const async::DispatcherClock source = clock.Make();
        d.SetClock(&source);
        body(clock);
    });
    thread.join();
}

class tk_dispatcher : public tk_arena {};

TEST_F(tk_dispatcher, RegistrationAndUnregisteredThreads)
{
    Dispatcher& d = Dispatcher::Instance();
    std::thread([&d] {
        EXPECT_TRUE(d.CurrentDispatcher().IsEmpty());
        EXPECT_EQ(d.Update(true, 0).Code, -856);
        uint64_t id = 0;
        EXPECT_EQ(d.StartTimer(id, DispatcherJob([] {}), kMs, false).Code, -856);
        EXPECT_EQ(id, 0u);
        const DispatcherHandle first = d.CreateDispatcher("First");
        ASSERT_FALSE(first.IsEmpty());
        EXPECT_TRUE(d.CreateDispatcher("Second").IsEmpty());
        EXPECT_STREQ(d.CurrentName(), "First");
        EXPECT_EQ(d.CurrentDispatcher(), first);
    }).join();
}

TEST_F(tk_dispatcher, PostRunsInlineOnlyOnItsOwnThreadAndQueuesOtherwise)
{
    OnDispatcher([](FakeClock&) {
        Dispatcher& d = Dispatcher::Instance();
        const DispatcherHandle self = d.CurrentDispatcher();
        std::vector<int> order;
        EXPECT_EQ(d.Post(self, DispatcherJob([&order] { order.push_back(1); }), true).Code, 0);
        EXPECT_EQ(order, std::vector<int>{1});
        // A job that posts to its own dispatcher: the new job waits a turn.
        EXPECT_EQ(d.Post(self, DispatcherJob([&order, &d, self] {
                             order.push_back(2);
                             d.Post(self, DispatcherJob([&order] { order.push_back(4); }), false);
                         }),
                         false)
                      .Code,
                  0);
        EXPECT_EQ(d.Post(self, DispatcherJob([&order] { order.push_back(3); }), false).Code, 0);
        EXPECT_EQ(d.Update(true, 0).Code, 0);
        EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(d.Update(true, 0).Code, 0);
        EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));

        // From another thread the same flag queues.
        bool ran = false;
        std::thread([&] { EXPECT_EQ(d.Post(self, DispatcherJob([&ran] { ran = true; }), true).Code, 0); }).join();
        EXPECT_FALSE(ran);
        d.Update(false, 0);
        EXPECT_TRUE(ran);

        EXPECT_EQ(d.Post(DispatcherHandle{}, DispatcherJob([] {}), false).Code, -855);
        EXPECT_EQ(d.Post(self, DispatcherJob(), false).Code, -854);
    });
}

TEST_F(tk_dispatcher, PostToAnEndedThreadIsRefused)
{
    DispatcherHandle ended;
    std::thread([&ended] { ended = Dispatcher::Instance().CreateDispatcher("Ended"); }).join();
    ASSERT_FALSE(ended.IsEmpty());
    EXPECT_EQ(Dispatcher::Instance().Post(ended, DispatcherJob([] {}), false).Code, -855);
}

// Posters on several threads against an Update loop: every job runs once,
// each poster's jobs in the order posted, and every job's block goes back to
// the allocator (Update gives them back in batches and keeps the queue's
// room between calls). Posters stay at most a few hundred jobs ahead, within the
// allocator's pools.
TEST_F(tk_dispatcher, JobsFromManyThreadsRunOnceInOrderAndGiveTheirBlocksBack)
{
    constexpr int kPosters = 4;
    constexpr int kJobs = 2000;
    const uint32_t before = FreeBlocks();
    std::atomic<bool> ready{false};
    std::atomic<bool> posting_over{false};
    std::atomic<int> posted{0};
    std::atomic<int> ran{0};
    DispatcherHandle target;
    int last[kPosters] = {-1, -1, -1, -1};
    bool in_order = true;
    std::thread dispatcher([&] {
        Dispatcher& d = Dispatcher::Instance();
        target = d.CreateDispatcher("Many");
        ready.store(true, std::memory_order_release);
        bool over = false;
        do {
            over = posting_over.load(std::memory_order_acquire);  // every post is in by then
            EXPECT_EQ(d.Update(false, 0).Code, 0);
        } while (!over);
    });
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            while (!ready.load(std::memory_order_acquire)) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kJobs; ++i) {
                while (posted.load() - ran.load() > 200) {
                    std::this_thread::yield();
                }
                const auto code = Dispatcher::Instance()
                                      .Post(target, DispatcherJob([&, p, i] {
                                                in_order = in_order && last[p] == i - 1;
                                                last[p] = i;
                                                ran.fetch_add(1);
                                            }),
                                            false)
                                      .Code;
                EXPECT_EQ(code, 0);
                posted.fetch_add(1);
            }
        });
    }
    for (auto& poster : posters) {
        poster.join();
    }
    posting_over.store(true, std::memory_order_release);
    dispatcher.join();
    EXPECT_EQ(ran.load(), kPosters * kJobs);
    EXPECT_TRUE(in_order);
    EXPECT_EQ(FreeBlocks(), before);
}

TEST_F(tk_dispatcher, FixedRateTimersInVirtualTime)
{
    OnDispatcher([](FakeClock& clock) {
        Dispatcher& d = Dispatcher::Instance();
        std::vector<int64_t> runs;
        uint64_t id = 0;
        ASSERT_EQ(d.StartTimer(id, DispatcherJob([&] { runs.push_back(clock.Now); }), 10 * kMs, true).Code, 0);
        EXPECT_EQ(id, 1u);
        uint64_t again = id;
        EXPECT_EQ(d.StartTimer(again, DispatcherJob([] {}), kMs, false).Code, -852);
        uint64_t empty = 0;
        EXPECT_EQ(d.StartTimer(empty, DispatcherJob(), kMs, false).Code, -853);
        // A repeating timer that would never leave one Update is refused.
        EXPECT_EQ(d.StartTimer(empty, DispatcherJob([] {}), 0, true).Code, -999);
        EXPECT_EQ(empty, 0u);

        clock.Now = 35 * kMs;
        EXPECT_EQ(d.Update(true, 0).Code, 0);
        EXPECT_EQ(runs.size(), 3u);  // due at 10, 20 and 30 ms
        clock.Now = 40 * kMs;
        d.Update(true, 0);
        EXPECT_EQ(runs.size(), 3u);  // due at 40: not earlier than the start
        clock.Now = 41 * kMs;
        d.Update(false, 0);
        EXPECT_EQ(runs.size(), 3u);  // timers off
        d.Update(true, 0);
        EXPECT_EQ(runs.size(), 4u);
        d.StopTimer(id);
        EXPECT_EQ(id, 0u);
        clock.Now = 100 * kMs;
        d.Update(true, 0);
        EXPECT_EQ(runs.size(), 4u);
    });
}

TEST_F(tk_dispatcher, SelfStopOneShotAndOrderOfEqualDueTimes)
{
    OnDispatcher([](FakeClock& clock) {
        Dispatcher& d = Dispatcher::Instance();
        std::vector<char> order;
        uint64_t self_stopping = 0;
        ASSERT_EQ(d.StartTimer(self_stopping, DispatcherJob([&] {
                                   order.push_back('s');
                                   d.StopTimer(self_stopping);
                               }),
                               5 * kMs, true)
                      .Code,
                  0);
        uint64_t one_shot = 0;
        ASSERT_EQ(d.StartTimer(one_shot, DispatcherJob([&] { order.push_back('o'); }), 5 * kMs, false).Code, 0);
        uint64_t restarted = 0;
        ASSERT_EQ(d.StartTimer(restarted, DispatcherJob([&] { order.push_back('r'); }), 5 * kMs, false).Code, 0);
        clock.Now = 50 * kMs;
        d.Update(true, 0);
        EXPECT_EQ(order, (std::vector<char>{'s', 'o', 'r'}));
        EXPECT_EQ(self_stopping, 0u);
        clock.Now = 500 * kMs;
        d.Update(true, 0);
        EXPECT_EQ(order.size(), 3u);
    });
}

TEST_F(tk_dispatcher, MinimumFrameSleepsOutTheRest)
{
    OnDispatcher([](FakeClock& clock) {
        Dispatcher& d = Dispatcher::Instance();
        const DispatcherHandle self = d.CurrentDispatcher();
        d.Post(self, DispatcherJob([&clock] { clock.Now += 3 * kMs; }), false);
        d.Update(true, 16);
        EXPECT_EQ(clock.Slept, 13 * kMs);
        d.Update(true, 0);
        EXPECT_EQ(clock.Slept, 13 * kMs);
    });
}

// ---- the asynchronous HTTP result ----

using http::HTTPFuture;
using http::HTTPResponse;
using http::HTTPResponseError;

TEST_F(tk_dispatcher, FutureDeliversOnTheRegisteringThread)
{
    OnDispatcher([](FakeClock&) {
        Dispatcher& d = Dispatcher::Instance();
        HTTPFuture future;
        ASSERT_EQ(HTTPFuture::Create(future).Code, 0);
        int values = 0;
        int errors = 0;
        ASSERT_EQ(
            future.Then([&](const HTTPResponse& r) { values += r.status; }, [&](const HTTPResponseError&) { ++errors; })
                .Code,
            0);
        HTTPResponse response;
        response.status = 204;
        // Resolved on the registering thread: the callback runs inside.
        EXPECT_EQ(future.Resolve(response).Code, 0);
        EXPECT_EQ(values, 204);
        EXPECT_EQ(future.Reject(HTTPResponseError()).Code, -998);
        EXPECT_EQ(future.Abandon().Code, -998);

        // Registered after completion: posted, even on this very thread.
        EXPECT_EQ(
            future.Then([&](const HTTPResponse& r) { values += r.status; }, [&](const HTTPResponseError&) { ++errors; })
                .Code,
            0);
        EXPECT_EQ(values, 204);
        // The job keeps the state alive after the last outside reference.
        future.Release();
        d.Update(true, 0);
        EXPECT_EQ(values, 408);
        EXPECT_EQ(errors, 0);
    });
}

TEST_F(tk_dispatcher, FutureRejectAbandonAndEmptyCallbacks)
{
    OnDispatcher([](FakeClock&) {
        Dispatcher& d = Dispatcher::Instance();
        HTTPFuture rejected;
        ASSERT_EQ(HTTPFuture::Create(rejected).Code, 0);
        int calls = 0;
        EXPECT_EQ(rejected.Then(http::ValueCallback(), [&](const HTTPResponseError&) { ++calls; }).Code, -999);
        ASSERT_EQ(
            rejected
                .Then([&](const HTTPResponse&) { calls += 100; }, [&](const HTTPResponseError& e) { calls += e.kind; })
                .Code,
            0);
        HTTPResponseError error;
        error.kind = 8;
        EXPECT_EQ(rejected.Reject(error).Code, 0);
        EXPECT_EQ(rejected.Resolve(HTTPResponse()).Code, -998);
        EXPECT_EQ(calls, 8);

        HTTPFuture abandoned;
        ASSERT_EQ(HTTPFuture::Create(abandoned).Code, 0);
        ASSERT_EQ(
            abandoned.Then([&](const HTTPResponse&) { calls += 100; }, [&](const HTTPResponseError&) { calls += 100; })
                .Code,
            0);
        EXPECT_EQ(abandoned.Abandon().Code, 0);
        EXPECT_EQ(abandoned.Status(), http::kFutureRejected);
        d.Update(true, 0);
        EXPECT_EQ(calls, 8);
    });
}

TEST_F(tk_dispatcher, FutureThenNeedsADispatcherThread)
{
    std::thread([] {
        HTTPFuture future;
        ASSERT_EQ(HTTPFuture::Create(future).Code, 0);
        EXPECT_EQ(future.Then([](const HTTPResponse&) {}, [](const HTTPResponseError&) {}).Code, -999);
    }).join();
}

TEST_F(tk_dispatcher, TwoDispatchersEachRunTheirOwnCallback)
{
    HTTPFuture future;
    ASSERT_EQ(HTTPFuture::Create(future).Code, 0);
    std::atomic<int> registered{0};
    std::atomic<bool> resolved{false};
    std::atomic<bool> stop{false};
    std::thread::id ran_on[2];
    std::thread::id threads[2];
    auto worker = [&](int index) {
        Dispatcher& d = Dispatcher::Instance();
        ASSERT_FALSE(d.CreateDispatcher(index == 0 ? "A" : "B").IsEmpty());
        threads[index] = std::this_thread::get_id();
        HTTPFuture mine = future;
        ASSERT_EQ(mine.Then([&, index](const HTTPResponse&) { ran_on[index] = std::this_thread::get_id(); },
                            [](const HTTPResponseError&) {})
                      .Code,
                  0);
        registered.fetch_add(1);
        // Bounded: at most 2 s of 1 ms passes.
        for (int pass = 0; pass < 2000 && !stop.load(); ++pass) {
            d.Update(true, 1);
        }
        d.Update(true, 0);
    };
    std::thread a(worker, 0);
    std::thread b(worker, 1);
    for (int i = 0; i < 2000 && registered.load() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(registered.load(), 2);
    EXPECT_EQ(future.Resolve(HTTPResponse()).Code, 0);  // from a non-dispatcher thread: posted
    resolved = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    a.join();
    b.join();
    EXPECT_EQ(ran_on[0], threads[0]);
    EXPECT_EQ(ran_on[1], threads[1]);
}

}  // namespace
