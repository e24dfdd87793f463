#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream2_test_support.h"

namespace {

// ---- table-driven state scripts ----

enum class op {
    request,
    release,
    step,        // one queue step
    settle,      // steps until the queue has no more work
    hold_reads,  // the reader stops inside its next read until let_go
    in_read,     // waits until the reader is held inside a read
    let_go,
    hold,  // stream2_container_set_hold
    unhold,
};

struct expect_row {
    op what;
    int32_t status;
    int32_t refs;
    int loads;
    int unloads;
};

struct state_script {
    const char* name;
    std::vector<int> answers;  // the allocator's answers, in order
    uint8_t prim_flags_b;      // flags of the second prim
    uint8_t prim_type_b;
    uint8_t group;  // group of both prims
    std::vector<expect_row> rows;
};

os_event g_in_read{true, false};
os_event g_let_go{true, false};
void hold_read(const io_request*)
{
    g_in_read.set();
    g_let_go.wait();
}

class stream2_state_test : public stream2_fixture {};

TEST_F(stream2_state_test, scripts)
{
    constexpr int32_t U = STREAM2_STATUS_UNLOADING;
    constexpr int32_t N = STREAM2_STATUS_NOT_LOADED;
    constexpr int32_t L = STREAM2_STATUS_LOADING;
    constexpr int32_t D = STREAM2_STATUS_LOADED;
    constexpr int32_t A = STREAM2_STATUS_ABORTING;
    constexpr int32_t F = STREAM2_STATUS_FAILED;
    constexpr int P = STREAM2_ALLOC_PLACED;
    constexpr int W = STREAM2_ALLOC_WAITING;
    constexpr int X = STREAM2_ALLOC_NOT_PLACED;
    constexpr int Z = STREAM2_ALLOC_FAILED;
    const std::vector<state_script> scripts = {
        {"load then unload",
         {},
         0,
         TEST_PRIM,
         STREAM2_GROUP_NONE,
         {{op::request, L, 1, 0, 0}, {op::settle, D, 1, 2, 0}, {op::release, U, 0, 2, 0}, {op::step, N, 0, 2, 2}}},
        {"abort during read",
         {},
         0,
         TEST_PRIM,
         STREAM2_GROUP_NONE,
         {{op::hold_reads, N, 0, 0, 0},
          {op::request, L, 1, 0, 0},
          {op::step, L, 1, 0, 0},
          {op::in_read, L, 1, 0, 0},
          {op::release, A, 1, 0, 0},
          {op::step, A, 1, 0, 0},
          {op::let_go, A, 1, 0, 0},
          {op::settle, N, 0, 0, 0}}},
        {"restart before the abort ends keeps one reference",
         {},
         0,
         TEST_PRIM,
         STREAM2_GROUP_NONE,
         {{op::hold_reads, N, 0, 0, 0},
          {op::request, L, 1, 0, 0},
          {op::step, L, 1, 0, 0},
          {op::in_read, L, 1, 0, 0},
          {op::release, A, 1, 0, 0},
          {op::request, L, 1, 0, 0},
          {op::let_go, L, 1, 0, 0},
          {op::settle, D, 1, 2, 0},
          {op::release, U, 0, 2, 0},
          {op::settle, N, 0, 2, 2}}},
        {"release during an abort cancels the restart",
         {},
         0,
         TEST_PRIM,
         STREAM2_GROUP_NONE,
         {{op::hold_reads, N, 0, 0, 0},
          {op::request, L, 1, 0, 0},
          {op::step, L, 1, 0, 0},
          {op::in_read, L, 1, 0, 0},
          {op::release, A, 1, 0, 0},
          {op::request, L, 1, 0, 0},
          {op::release, A, 1, 0, 0},
          {op::let_go, A, 1, 0, 0},
          {op::settle, N, 0, 0, 0}}},
        {"release while waiting for memory",
         {W, W},
         0,
         TEST_PRIM,
         STREAM2_GROUP_NONE,
         {{op::request, L, 1, 0, 0},
          {op::step, L, 1, 0, 0},
          {op::step, L, 1, 0, 0},
          {op::release, U, 0, 0, 0},
          {op::step, N, 0, 0, 0}}},
        {"waiting then placed",
         {W},
         0,
         TEST_PRIM,
         STREAM2_GROUP_NONE,
         {{op::request, L, 1, 0, 0}, {op::step, L, 1, 0, 0}, {op::settle, D, 1, 2, 0}}},
        {"optional prim that is not placed is dropped",
         {P, X},
         STREAM2_PRIM_OPTIONAL,
         TEST_PRIM,
         STREAM2_GROUP_NONE,
         {{op::request, L, 1, 0, 0}, {op::settle, D, 1, 1, 0}, {op::release, U, 0, 1, 0}, {op::step, N, 0, 1, 1}}},
        {"required prim not placed leaves the queue unloaded",
         {P, X},
         0,
         TEST_PRIM,
         STREAM2_GROUP_NONE,
         {{op::request, L, 1, 0, 0}, {op::settle, N, 1, 0, 0}, {op::release, U, 0, 0, 0}, {op::step, N, 0, 0, 0}}},
        {"failed allocation fails the container",
         {Z},
         0,
         TEST_PRIM,
         STREAM2_GROUP_NONE,
         {{op::request, L, 1, 0, 0}, {op::settle, F, 1, 0, 0}, {op::request, F, 1, 0, 0}}},
        {"free after load releases the grouped prim at once",
         {},
         0,
         TEST_FAL_PRIM,
         0,
         {{op::request, L, 1, 0, 0}, {op::settle, D, 1, 2, 1}, {op::release, U, 0, 2, 1}, {op::step, N, 0, 2, 2}}},
        {"an ungrouped free-after-load prim keeps its memory until the unload",
         {},
         0,
         TEST_FAL_PRIM,
         STREAM2_GROUP_NONE,
         {{op::request, L, 1, 0, 0}, {op::settle, D, 1, 2, 0}, {op::release, U, 0, 2, 0}, {op::step, N, 0, 2, 2}}},
        {"hold keeps free-after-load prims until it is released",
         {},
         0,
         TEST_FAL_PRIM,
         0,
         {{op::hold, N, 0, 0, 0},
          {op::request, L, 1, 0, 0},
          {op::settle, D, 1, 2, 0},
          {op::unhold, D, 1, 2, 1},
          {op::release, U, 0, 2, 1},
          {op::step, N, 0, 2, 2}}},
    };
    int n = 0;
    for (const state_script& s : scripts) {
        SCOPED_TRACE(s.name);
        // Files of its own per script: ungrouped prims of the same name
        // would be shared with the scripts before.
        const std::string name = "script" + std::to_string(n++);
        const std::string a = name + "_a.bin";
        const std::string b = name + "_b.bin";
        write_file(a, pattern_bytes(100, 1));
        write_file(b, pattern_bytes(64, 2));
        ASSERT_TRUE(stream2_container_begin(name.c_str(), &records, &temp, TEST_CONTAINER, false, false, nullptr, 4));
        ASSERT_NE(stream2_container_add_file(a.c_str(), nullptr, TEST_PRIM, 0, s.group, 0, 0, nullptr, nullptr),
                  nullptr);
        ASSERT_NE(stream2_container_add_file(b.c_str(), nullptr, s.prim_type_b, 0, s.group, 0, s.prim_flags_b, nullptr,
                                             nullptr),
                  nullptr);
        stream2_container* const c = stream2_container_end(false, nullptr, 0);
        ASSERT_NE(c, nullptr);
        g_prim_log = prim_log{};
        allocator.script.assign(s.answers.begin(), s.answers.end());
        g_in_read.reset();
        g_let_go.reset();
        int row = 0;
        for (const expect_row& r : s.rows) {
            SCOPED_TRACE("row " + std::to_string(row++));
            switch (r.what) {
                case op::request:
                    stream2_container_request(c);
                    break;
                case op::release:
                    stream2_container_release(c);
                    break;
                case op::step:
                    stream2_process_queue(true, false);
                    break;
                case op::settle:
                    settle();
                    break;
                case op::hold_reads:
                    io_set_read_hook(hold_read);
                    break;
                case op::in_read:
                    ASSERT_TRUE(g_in_read.wait(2000));
                    break;
                case op::let_go:
                    io_set_read_hook(nullptr);
                    g_let_go.set();
                    break;
                case op::hold:
                    stream2_container_set_hold(c, true);
                    break;
                case op::unhold:
                    stream2_container_set_hold(c, false);
                    break;
            }
            EXPECT_EQ(stream2_container_get_status(c), r.status);
            EXPECT_EQ(stream2_container_get_ref_count(c), r.refs);
            EXPECT_EQ(g_prim_log.loads, r.loads);
            EXPECT_EQ(g_prim_log.unloads, r.unloads);
        }
        // Whatever the script did, nothing stays placed once it is over.
        if (stream2_container_get_ref_count(c) > 0) {
            stream2_container_release(c);
            settle();
        }
        EXPECT_EQ(allocator.outstanding, 0);
        io_set_read_hook(nullptr);
    }
}

}  // namespace

namespace {

class stream2_queue_test : public stream2_fixture {};

uint64_t g_fake_us = 0;
uint64_t fake_clock()
{
    return g_fake_us;
}

TEST_F(stream2_queue_test, time_sliced_load_resumes_at_the_next_prim)
{
    // Each load takes 100 microseconds of the fake clock: the budget of 750
    // is first found used up after prim 10, so the second pass starts at 11.
    std::vector<std::string> names;
    for (int i = 0; i < 14; ++i) {
        names.push_back("slice" + std::to_string(i) + ".bin");
        write_file(names.back(), pattern_bytes(32, static_cast<uint8_t>(i)));
    }
    stream2_set_clock(fake_clock);
    g_prim_log.clock = &g_fake_us;
    g_prim_log.clock_step = 100;
    stream2_container* const sliced = define("sliced", names, TEST_SLICED_CONTAINER);
    stream2_container* const whole = define("whole", {"slice0.bin", "slice1.bin"}, TEST_CONTAINER, TEST_PRIM,
                                            0);  // grouped: not shared with "sliced"
    ASSERT_NE(sliced, nullptr);
    ASSERT_NE(whole, nullptr);
    ASSERT_TRUE(stream2_container_request(sliced));
    // Steps until the reads are in and the first load pass has run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (g_prim_log.loads == 0 && std::chrono::steady_clock::now() < until) {
        stream2_process_queue(true, false);
        os_yield();
    }
    EXPECT_EQ(g_prim_log.loads, 11);
    EXPECT_EQ(stream2_container_get_status(sliced), STREAM2_STATUS_LOADING);
    EXPECT_NE(sliced->flags & STREAM2_CALLBACK_PHASE, 0);
    stream2_process_queue(true, false);
    EXPECT_EQ(g_prim_log.loads, 14);
    EXPECT_EQ(stream2_container_get_status(sliced), STREAM2_STATUS_LOADED);
    ASSERT_EQ(g_prim_log.order.size(), 14u);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(g_prim_log.order[i], names[i]);
    }
    // A type that is not time-sliced loads in one pass whatever the clock says.
    g_prim_log.clock_step = 10000;
    ASSERT_TRUE(stream2_container_request(whole));
    settle();
    EXPECT_EQ(g_prim_log.loads, 16);
    EXPECT_EQ(stream2_container_get_status(whole), STREAM2_STATUS_LOADED);
}

TEST_F(stream2_queue_test, release_between_time_slices_unloads_what_was_loaded)
{
    std::vector<std::string> names;
    for (int i = 0; i < 14; ++i) {
        names.push_back("cut" + std::to_string(i) + ".bin");
        write_file(names.back(), pattern_bytes(16, static_cast<uint8_t>(i)));
    }
    stream2_set_clock(fake_clock);
    g_prim_log.clock = &g_fake_us;
    g_prim_log.clock_step = 100;
    stream2_container* const c = define("cut", names, TEST_SLICED_CONTAINER, TEST_PRIM, 0);
    ASSERT_TRUE(stream2_container_request(c));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (g_prim_log.loads == 0 && std::chrono::steady_clock::now() < until) {
        stream2_process_queue(true, false);
        os_yield();
    }
    ASSERT_EQ(g_prim_log.loads, 11);
    stream2_container_release(c);
    EXPECT_EQ(stream2_container_get_status(c), STREAM2_STATUS_ABORTING);
    settle();
    EXPECT_EQ(stream2_container_get_status(c), STREAM2_STATUS_NOT_LOADED);
    EXPECT_EQ(stream2_container_get_ref_count(c), 0);
    EXPECT_EQ(g_prim_log.loads, 11);
    EXPECT_EQ(g_prim_log.unloads, 11);
    EXPECT_EQ(allocator.outstanding, 0);
}

TEST_F(stream2_queue_test, shared_prim_loads_once_and_unloads_after_the_last_release)
{
    write_file("shared.bin", pattern_bytes(200, 7));
    write_file("own1.bin", pattern_bytes(20, 8));
    write_file("own2.bin", pattern_bytes(30, 9));
    stream2_container* const one = define("one", {"shared.bin", "own1.bin"});
    stream2_container* const two = define("two", {"shared.bin", "own2.bin"});
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    stream2_prim* const shared = stream2_container_find_prim(one, "shared.bin");
    ASSERT_EQ(shared, stream2_container_find_prim(two, "SHARED.BIN"));
    EXPECT_EQ(shared->user_count, 2);
    EXPECT_EQ(stream2_prim_find("shared.bin", two), shared);

    ASSERT_TRUE(stream2_container_request(one));
    ASSERT_TRUE(stream2_container_request(two));
    settle();
    EXPECT_EQ(stream2_container_get_status(one), STREAM2_STATUS_LOADED);
    EXPECT_EQ(stream2_container_get_status(two), STREAM2_STATUS_LOADED);
    EXPECT_EQ(g_prim_log.loads, 3);  // shared once, and one own prim each
    EXPECT_EQ(g_prim_log.cpu["one/shared.bin"], pattern_bytes(200, 7));

    stream2_container_release(one);
    settle();
    EXPECT_EQ(g_prim_log.unloads, 1);  // only own1
    EXPECT_NE(shared->flags & STREAM2_PRIM_LOADED, 0);
    EXPECT_EQ(stream2_prim_find("shared.bin", two), shared);
    stream2_container_release(two);
    settle();
    EXPECT_EQ(g_prim_log.unloads, 3);
    EXPECT_EQ(allocator.outstanding, 0);

    // Destroying one container leaves the prim findable through the other.
    ASSERT_TRUE(stream2_container_destroy(one));
    EXPECT_EQ(stream2_container_find("one"), nullptr);
    EXPECT_EQ(stream2_prim_find("shared.bin", two), shared);
    EXPECT_EQ(shared->user_count, 1);
}

TEST_F(stream2_queue_test, dropped_optional_prim_gives_back_every_reference)
{
    write_file("must.bin", pattern_bytes(20, 1));
    write_file("maybe.bin", pattern_bytes(30, 2));
    stream2_container* const other = define("other", {"maybe.bin"});
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(stream2_container_begin("opt", &records, &temp, TEST_CONTAINER, false, false, nullptr, 4));
    ASSERT_NE(stream2_container_add_file("must.bin", nullptr, TEST_PRIM, 0, STREAM2_GROUP_NONE, 0, 0, nullptr, nullptr),
              nullptr);
    stream2_prim* const maybe = stream2_container_add_file("maybe.bin", nullptr, TEST_PRIM, 0, STREAM2_GROUP_NONE, 0,
                                                           STREAM2_PRIM_OPTIONAL, nullptr, nullptr);
    ASSERT_NE(maybe, nullptr);
    stream2_container* const c = stream2_container_end(false, nullptr, 0);
    ASSERT_NE(c, nullptr);

    // Two references, then the optional prim is not placed and is dropped.
    allocator.script = {STREAM2_ALLOC_PLACED, STREAM2_ALLOC_NOT_PLACED};
    ASSERT_TRUE(stream2_container_request(c));
    ASSERT_TRUE(stream2_container_request(c));
    settle();
    ASSERT_EQ(stream2_container_get_status(c), STREAM2_STATUS_LOADED);
    EXPECT_EQ(stream2_prim_refs(maybe), 0);

    // The other container that shares it loads and unloads it in full.
    ASSERT_TRUE(stream2_container_request(other));
    settle();
    ASSERT_EQ(stream2_container_get_status(other), STREAM2_STATUS_LOADED);
    stream2_container_release(other);
    settle();
    EXPECT_EQ(maybe->flags & STREAM2_PRIM_LOADED, 0);
    EXPECT_EQ(allocator.outstanding, 1);  // only must.bin

    stream2_container_release(c);
    stream2_container_release(c);
    settle();
    EXPECT_EQ(allocator.outstanding, 0);
}

TEST_F(stream2_queue_test, sharing_depends_on_group_and_allocator)
{
    write_file("x.bin", pattern_bytes(10, 1));
    stream2_container* const a = define("a", {"x.bin"});
    stream2_container* const b =
        define("b", {"x.bin"}, TEST_CONTAINER, TEST_PRIM, STREAM2_GROUP_NONE, 0, TEST_OTHER_ALLOCATOR);
    stream2_container* const c = define("c", {"x.bin"}, TEST_CONTAINER, TEST_PRIM, 0);
    stream2_container* const d = define("d", {"x.bin"}, TEST_CONTAINER, TEST_PRIM, 0);
    ASSERT_TRUE(a && b && c && d);
    EXPECT_NE(stream2_container_prim(a, 0), stream2_container_prim(b, 0));  // other allocator
    EXPECT_NE(stream2_container_prim(c, 0), stream2_container_prim(d, 0));  // grouped
    EXPECT_NE(stream2_container_prim(a, 0), stream2_container_prim(c, 0));
}

TEST_F(stream2_queue_test, shared_prim_released_after_its_type_changed_allocator_leaves_no_stale_entry)
{
    stream2_container_type_desc desc;
    desc.id = 9;
    desc.name = "test second container";
    desc.default_allocator = TEST_ALLOCATOR;
    ASSERT_TRUE(stream2_container_type_register(&desc, &permanent));
    write_file("w.bin", pattern_bytes(8, 1));
    write_file("z.bin", pattern_bytes(8, 2));

    // Entered under the type's default allocator at the time, released after
    // the default changed.
    stream2_container* const c = define("moved", {"w.bin"});
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(stream2_container_type_set_allocator(TEST_CONTAINER, TEST_OTHER_ALLOCATOR));
    ASSERT_TRUE(stream2_container_destroy(c));

    // The freed record may be reused: a later lookup of the name must not
    // find it.
    stream2_container* const e = define("reuse", {"z.bin"}, 9);
    stream2_container* const d = define("again", {"w.bin"}, 9);
    ASSERT_TRUE(e != nullptr && d != nullptr);
    ASSERT_EQ(d->prim_count, 1);
    EXPECT_STREQ(stream2_container_prim(d, 0)->name, "w.bin");
    EXPECT_NE(stream2_container_prim(d, 0), stream2_container_prim(e, 0));
    EXPECT_EQ(stream2_container_prim(d, 0)->user_count, 1);
}

TEST_F(stream2_queue_test, defining_a_container_keeps_shared_prims_loaded_elsewhere)
{
    write_file("kept.bin", pattern_bytes(50, 3));
    stream2_container* const first = define("first", {"kept.bin"});
    ASSERT_TRUE(stream2_container_request(first));
    settle();
    stream2_prim* const p = stream2_container_find_prim(first, "kept.bin");
    ASSERT_NE(p->flags & STREAM2_PRIM_LOADED, 0);
    // The second definition runs the fit check over the same prim.
    stream2_container* const second = define("second", {"kept.bin"});
    ASSERT_NE(second, nullptr);
    EXPECT_NE(p->flags & STREAM2_PRIM_LOADED, 0);
    ASSERT_TRUE(stream2_container_request(second));
    settle();
    EXPECT_EQ(g_prim_log.loads, 1);
    EXPECT_EQ(stream2_container_get_status(second), STREAM2_STATUS_LOADED);
}

TEST_F(stream2_queue_test, higher_priority_goes_behind_the_head_and_equal_keeps_order)
{
    write_file("q.bin", pattern_bytes(8, 1));
    std::vector<stream2_container*> c;
    for (int i = 0; i < 4; ++i) {
        c.push_back(define(("q" + std::to_string(i)).c_str(), {"q.bin"}, TEST_CONTAINER, TEST_PRIM, 0));
        ASSERT_NE(c.back(), nullptr);
    }
    allocator.script = {STREAM2_ALLOC_WAITING, STREAM2_ALLOC_WAITING};  // keeps q0 at the head
    ASSERT_TRUE(stream2_container_request(c[0]));
    stream2_process_queue(true, false);
    ASSERT_TRUE(stream2_is_waiting_for_memory());
    ASSERT_TRUE(stream2_container_request(c[1]));
    ASSERT_TRUE(stream2_container_request(c[2]));
    stream2_container_set_priority(c[2], 90);
    ASSERT_TRUE(stream2_container_request(c[3]));
    stream2_container_set_priority(c[3], 90);
    EXPECT_EQ(stream2_get_queue_priority(), 64);  // the head is not displaced
    EXPECT_EQ(stream2_queue_length(), 4u);
    // Priority 60 is not above 64: ignored.
    stream2_container_set_priority(c[1], 60);
    EXPECT_EQ(c[1]->priority, 64);
    std::vector<std::string> order;
    stream2_container* at = c[0];
    for (int i = 0; i < 4; ++i) {
        order.emplace_back(at->name);
        at = at->next;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"q0", "q2", "q3", "q1"}));
    settle();
    for (stream2_container* x : c) {
        EXPECT_EQ(stream2_container_get_status(x), STREAM2_STATUS_LOADED);
    }
}

TEST_F(stream2_queue_test, raising_the_head_keeps_it_first)
{
    // A head that has not been worked on yet is still first in line: a
    // higher priority must not send it behind the container after it.
    write_file("h.bin", pattern_bytes(8, 1));
    stream2_container* const a = define("ha", {"h.bin"}, TEST_CONTAINER, TEST_PRIM, 0);
    stream2_container* const b = define("hb", {"h.bin"}, TEST_CONTAINER, TEST_PRIM, 0);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    ASSERT_TRUE(stream2_container_request(a));
    ASSERT_TRUE(stream2_container_request(b));
    stream2_container_set_priority(a, 100);
    EXPECT_EQ(stream2_get_queue_priority(), 100);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, a);
    stream2_process_queue(true, false);
    EXPECT_NE(a->flags & STREAM2_LOADING, 0);
    EXPECT_EQ(b->flags & STREAM2_LOADING, 0);
    settle();
    EXPECT_EQ(stream2_container_get_status(a), STREAM2_STATUS_LOADED);
    EXPECT_EQ(stream2_container_get_status(b), STREAM2_STATUS_LOADED);
}

TEST_F(stream2_queue_test, memory_wait_is_announced_once_each_way)
{
    static std::vector<bool> notices;
    notices.clear();
    stream2_set_memory_wait_hook([](bool waiting) { notices.push_back(waiting); });
    write_file("m.bin", pattern_bytes(8, 1));
    stream2_container* const c = define("m", {"m.bin"});
    allocator.script = {STREAM2_ALLOC_WAITING, STREAM2_ALLOC_WAITING};
    ASSERT_TRUE(stream2_container_request(c));
    stream2_process_queue(true, false);
    stream2_process_queue(true, false);
    settle();
    EXPECT_EQ(notices, (std::vector<bool>{true, false}));
    EXPECT_EQ(stream2_container_get_status(c), STREAM2_STATUS_LOADED);
}

TEST_F(stream2_queue_test, blocking_load_returns_for_every_outcome)
{
    write_file("blk.bin", pattern_bytes(16, 1));
    stream2_container* const ok = define("ok", {"blk.bin"});
    EXPECT_TRUE(stream2_container_load_blocking(ok));
    EXPECT_EQ(stream2_container_get_ref_count(ok), 1);
    // Not placed: the container leaves the queue unloaded, which a blocking
    // load must not wait for forever.
    stream2_container* const refused = define("refused", {"blk.bin"}, TEST_CONTAINER, TEST_PRIM, 0);
    allocator.script = {STREAM2_ALLOC_NOT_PLACED};
    EXPECT_FALSE(stream2_container_load_blocking(refused));
    EXPECT_EQ(stream2_container_get_ref_count(refused), 0);
    stream2_container* const failed = define("failed", {"blk.bin"}, TEST_CONTAINER, TEST_PRIM, 1);
    g_prim_log.fail_next = true;
    EXPECT_FALSE(stream2_container_load_blocking(failed));
    EXPECT_EQ(stream2_container_get_status(failed), STREAM2_STATUS_FAILED);
    EXPECT_FALSE(stream2_container_request(failed));
}

TEST_F(stream2_queue_test, missing_file_fails_the_read)
{
    write_file("gone.bin", pattern_bytes(16, 1));
    stream2_container* const c = define("gone", {"gone.bin"});
    ASSERT_NE(c, nullptr);
    std::filesystem::remove(root / "gone.bin");
    ASSERT_TRUE(stream2_container_request(c));
    settle();
    EXPECT_EQ(stream2_container_get_status(c), STREAM2_STATUS_FAILED);
    stream2_container_release(c);
    settle();
    EXPECT_EQ(allocator.outstanding, 0);
}

}  // namespace

namespace {

class stream2_reference_test : public stream2_fixture {};

TEST_F(stream2_reference_test, reference_only_container_loads_when_others_have_loaded_its_prims)
{
    write_file("r.bin", pattern_bytes(40, 1));
    stream2_container* const owner = define("holder", {"r.bin"});
    ASSERT_TRUE(stream2_container_begin("viewer", &records, &temp, TEST_CONTAINER, true, false, nullptr, 2));
    ASSERT_NE(stream2_container_add_file("r.bin", nullptr, TEST_PRIM, 0, 255, 0, 0, nullptr, nullptr), nullptr);
    stream2_container* const viewer = stream2_container_end(false, nullptr, 0);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->flags & (STREAM2_REFERENCE_ONLY | STREAM2_MARKER), STREAM2_REFERENCE_ONLY | STREAM2_MARKER);

    ASSERT_TRUE(stream2_container_request(viewer));
    EXPECT_EQ(stream2_queue_length(), 0u);  // not on the load queue
    EXPECT_TRUE(stream2_process_queue(true, false));
    EXPECT_EQ(stream2_container_get_status(viewer), STREAM2_STATUS_LOADING);
    ASSERT_TRUE(stream2_container_request(owner));
    settle();
    EXPECT_EQ(stream2_container_get_status(viewer), STREAM2_STATUS_LOADED);
    EXPECT_EQ(g_prim_log.loads, 1);
    // The viewer's reference keeps the shared prim loaded after its owner goes.
    stream2_container_release(owner);
    settle();
    EXPECT_EQ(g_prim_log.unloads, 0);
    stream2_container_release(viewer);
    settle();
    EXPECT_EQ(g_prim_log.unloads, 1);
    EXPECT_EQ(allocator.outstanding, 0);
}

TEST_F(stream2_reference_test, type_allocator_switches_only_between_empty_allocators)
{
    write_file("s.bin", pattern_bytes(40, 1));
    stream2_container* const c = define("switch", {"s.bin"});
    ASSERT_TRUE(stream2_container_request(c));
    settle();
    EXPECT_FALSE(stream2_container_type_set_allocator(TEST_CONTAINER, 0));
    EXPECT_FALSE(stream2_container_type_set_allocator(200, TEST_OTHER_ALLOCATOR));
    EXPECT_TRUE(stream2_container_type_set_allocator(TEST_CONTAINER, TEST_ALLOCATOR));  // unchanged
    EXPECT_FALSE(stream2_container_type_set_allocator(TEST_CONTAINER, TEST_OTHER_ALLOCATOR));
    stream2_container_release(c);
    settle();
    EXPECT_TRUE(stream2_container_type_set_allocator(TEST_CONTAINER, TEST_OTHER_ALLOCATOR));
    EXPECT_EQ(stream2_container_type_get(TEST_CONTAINER)->default_allocator_index, TEST_OTHER_ALLOCATOR);
    EXPECT_EQ(stream2_prim_type_find("TEST PAIR"), TEST_PAIR_PRIM);
    EXPECT_EQ(stream2_prim_type_find("no such type"), 0);
}

}  // namespace

namespace {

class stream2_unload_test : public stream2_fixture {};

TEST_F(stream2_unload_test, one_unload_per_pass_when_the_type_asks_and_the_caller_wants_it)
{
    stream2_container_type_desc desc;
    desc.id = 9;
    desc.name = "test one unload";
    desc.default_allocator = TEST_ALLOCATOR;
    desc.flags = STREAM2_CTYPE_ONE_UNLOAD_PASS;
    ASSERT_TRUE(stream2_container_type_register(&desc, &permanent));
    write_file("u.bin", pattern_bytes(8, 1));
    stream2_container* const a = define("ua", {"u.bin"}, 9, TEST_PRIM, 0);
    stream2_container* const b = define("ub", {"u.bin"}, 9, TEST_PRIM, 0);
    ASSERT_TRUE(stream2_container_request(a));
    ASSERT_TRUE(stream2_container_request(b));
    settle();
    stream2_container_release(a);
    stream2_container_release(b);
    EXPECT_TRUE(stream2_process_queue(true, true));
    EXPECT_EQ(stream2_container_get_status(a), STREAM2_STATUS_NOT_LOADED);
    EXPECT_EQ(stream2_container_get_status(b), STREAM2_STATUS_UNLOADING);
    stream2_process_queue(true, false);
    EXPECT_EQ(stream2_container_get_status(b), STREAM2_STATUS_NOT_LOADED);
    EXPECT_EQ(g_prim_log.unloads, 2);
}

}  // namespace
