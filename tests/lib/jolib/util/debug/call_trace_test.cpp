#include "lib/jolib/util/debug/call_trace.h"

#include <gtest/gtest.h>

#include <thread>

#include "lib/jolib/util/debug/call_steps.h"

TEST(call_trace, keeps_names_in_order_only_while_on_and_counts_what_overflows)
{
    call_trace_clear();
    call_trace_enable(false);
    call_trace_append("before");
    call_trace_enable(true);
    call_trace_append("a");
    call_trace_append(nullptr);
    call_trace_append("b");
    EXPECT_EQ(call_trace_get(), (std::vector<std::string>{"a", "b"}));

    for (uint32_t i = 2; i < CALL_TRACE_CAPACITY + 5; ++i) {
        call_trace_append("x");
    }
    EXPECT_EQ(call_trace_get().size(), CALL_TRACE_CAPACITY);
    EXPECT_EQ(call_trace_dropped(), 5u);

    call_trace_clear();
    EXPECT_TRUE(call_trace_get().empty());
    EXPECT_EQ(call_trace_dropped(), 0u);
    call_trace_enable(false);
}

TEST(call_trace, appends_from_two_threads_are_all_kept)
{
    call_trace_clear();
    call_trace_enable(true);
    std::thread other([] {
        for (int i = 0; i < 500; ++i) {
            call_trace_append("other");
        }
    });
    for (int i = 0; i < 500; ++i) {
        call_trace_append("main");
    }
    other.join();
    EXPECT_EQ(call_trace_get().size(), 1000u);
    call_trace_enable(false);
    call_trace_clear();
}

namespace {

void call_steps_test_first()
{
    call_trace_append("first_says");
}

void call_steps_test_second() {}

}  // namespace

TEST(call_trace, a_step_runner_notes_each_callee_and_its_list_leaves_out_what_callees_append)
{
    constexpr call_step steps[] = {{"first", call_steps_test_first}, {"second", call_steps_test_second}};
    call_trace_clear();
    call_steps_run(steps);  // off: nothing noted, the steps still run
    EXPECT_TRUE(call_trace_get().empty());

    call_trace_enable(true);
    call_steps_run(steps);
    call_step_note("in_code");
    EXPECT_EQ(call_trace_get(), (std::vector<std::string>{"first", "first_says", "second", "in_code"}));
    EXPECT_EQ(call_trace_get_steps(), (std::vector<std::string>{"first", "second", "in_code"}));
    call_trace_enable(false);
    call_trace_clear();
}
