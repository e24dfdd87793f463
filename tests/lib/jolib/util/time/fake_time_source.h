// A clock for tests: time moves only when the test (or a sleep) moves it.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/jolib/util/time/time_source.h"

struct fake_time_source {
    uint64_t now_us = 0;
    uint64_t tick_us = 0;  // added after every reading, so spin loops end
    std::vector<uint32_t> sleeps;
    time_source source{
        [](void* c) {
            auto* self = static_cast<fake_time_source*>(c);
            const uint64_t t = self->now_us;
            self->now_us += self->tick_us;
            return t;
        },
        [](void* c, uint32_t ms) {
            auto* self = static_cast<fake_time_source*>(c);
            self->sleeps.push_back(ms);
            self->now_us += uint64_t{ms} * 1000u;
        },
        this,
    };

    fake_time_source() { time_source_set(&source); }
    ~fake_time_source() { time_source_set(nullptr); }
    fake_time_source(const fake_time_source&) = delete;
    fake_time_source& operator=(const fake_time_source&) = delete;

    void advance_ms(double ms) { now_us += static_cast<uint64_t>(ms * 1000.0); }
};
