// Tutorial messages, as gameplay asks for them: trigger one, and whether it
// was shown or waits in the queue. For now nothing is shown: a trigger is
// recorded (tests read the record), and the shown and queued states are
// what tests set. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t TUTORIAL_COUNT = 210;

// Shows or queues tutorial `id` (0-209); with `repeatable` one already
// shown is shown again.
void tutorial_trigger(int32_t id, int32_t time, int32_t flag, int32_t value, int32_t repeatable, int32_t extra);
bool tutorial_has_been_shown(int32_t id);
bool tutorial_is_queued(int32_t id);

// ---- for tests ----
struct tutorial_trigger_record {
    int32_t id;
    int32_t repeatable;
};
void tutorial_set_state(int32_t id, bool shown, bool queued);
// Forgets the triggers and the states.
void tutorials_reset_record();
uint32_t tutorial_trigger_count();
// The n-th trigger since the reset, oldest first (n below the count, at most
// 64 are kept).
tutorial_trigger_record tutorial_trigger_at(uint32_t n);
