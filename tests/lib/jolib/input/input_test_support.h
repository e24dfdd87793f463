// Shared set-up of the input tests: the core library started once with the
// keyboard and mouse bits set, a fake clock, and the queue drained.
#pragma once

#include <gtest/gtest.h>

#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/start/jolib.h"
#include "lib/jolib/util/time/fake_time_source.h"
#include "platform/window/window.h"

inline void input_test_start_core()
{
    static fixed_mempool<4096> pool("input tests");
    static const bool started = [] {
        jolib_settings s;
        jolib_settings_default(&s);
        s.flags = JOLIB_FLAG_KEYBOARD | JOLIB_FLAG_MOUSE;
        return jolib_init("input tests", &pool, false, &s, nullptr, nullptr, nullptr);
    }();
    ASSERT_TRUE(started);
}

class input_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        input_test_start_core();
        clock.now_us = 1'000'000'000;
        pump_messages();
    }

    void advance_ms(int32_t ms) { clock.advance_ms(ms); }

    fake_time_source clock;
};
