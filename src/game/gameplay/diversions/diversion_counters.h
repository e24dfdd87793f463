// The counters of the diversions that gameplay reminders look at: whether the
// hitman and chop-shop diversions are enabled with their completed and total
// targets, and the survival diversion's state. For now every diversion is
// disabled unless a test sets one.
#pragma once

#include <cstdint>

struct diversion_counter {
    bool enabled = false;
    int32_t completed = 0;
    int32_t total = 0;
};

// The survival diversion's state in which the notoriety reminder waits.
constexpr int32_t SURVIVAL_DIVERSION_STATE_ACTIVE = 4;

diversion_counter diversion_hitman_counter();
diversion_counter diversion_chop_shop_counter();
int32_t diversion_survival_state();

void diversion_set_counters(const diversion_counter& hitman, const diversion_counter& chop_shop,
                            int32_t survival_state);
