#include "game/gamewide/gameplay_slots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the slots' callbacks did, in order: "<slot>:<callback>[=argument]".
std::vector<std::string>& slot_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

template <int Slot>
gameplay_slot_callbacks recording_slot()
{
    gameplay_slot_callbacks c{};
    c.level_start = [] { slot_calls().push_back(std::to_string(Slot) + ":level_start"); };
    c.level_end = [] { slot_calls().push_back(std::to_string(Slot) + ":level_end"); };
    c.enter = [](void* argument) {
        slot_calls().push_back(std::to_string(Slot) +
                               ":enter=" + std::to_string(argument ? *static_cast<int*>(argument) : -1));
    };
    c.leave = [] { slot_calls().push_back(std::to_string(Slot) + ":leave"); };
    c.update = [] { slot_calls().push_back(std::to_string(Slot) + ":update"); };
    return c;
}

class gameplay_slots_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        gameplay_slots_reset();
        gameplay_slot_callbacks_set(0, recording_slot<0>());
        gameplay_slot_callbacks_set(1, recording_slot<1>());
        gameplay_slot_callbacks_set(3, recording_slot<3>());
        slot_calls().clear();
    }
    void TearDown() override { gameplay_slots_reset(); }

    static std::vector<std::string> take_calls()
    {
        std::vector<std::string> calls = slot_calls();
        slot_calls().clear();
        return calls;
    }
};

TEST_F(gameplay_slots_test, requests_keep_the_last_and_ignore_the_current_slot_and_bad_slots)
{
    int first = 7;
    int second = 8;
    struct request_case {
        const char* name;
        std::vector<int32_t> requests;
        int32_t pending;
    };
    const request_case cases[] = {
        {"the current slot", {GAMEPLAY_SLOT_NORMAL}, -1},
        {"two requests: the last", {GAMEPLAY_SLOT_MISSION, GAMEPLAY_SLOT_ACTIVITY}, GAMEPLAY_SLOT_ACTIVITY},
        {"a pending request survives one for the current slot",
         {GAMEPLAY_SLOT_MISSION, GAMEPLAY_SLOT_NORMAL},
         GAMEPLAY_SLOT_MISSION},
        {"outside 0-3", {4, -1, 255}, -1},
    };
    for (const request_case& c : cases) {
        gameplay_slots_reset();
        for (int32_t slot : c.requests) {
            gameplay_slot_request(slot, &first);
        }
        EXPECT_EQ(gameplay_slot_requested(), c.pending) << c.name;
    }
    SetUp();
    gameplay_slot_request(GAMEPLAY_SLOT_MISSION, &first);
    gameplay_slot_request(GAMEPLAY_SLOT_DIVERSION, &second);
    gameplay_slot_update();
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"1:enter=8", "1:update"}));
    EXPECT_EQ(gameplay_get_current(), GAMEPLAY_SLOT_DIVERSION);
    EXPECT_EQ(gameplay_slot_requested(), -1);
}

TEST_F(gameplay_slots_test, a_switch_leaves_the_old_slot_enters_the_new_and_the_reported_slot_follows_the_rule)
{
    struct switch_case {
        int32_t to;
        int32_t reported;
        std::vector<std::string> calls;
    };
    int argument = 3;
    // One walk through the slots, from "Normal".
    const switch_case walk[] = {
        {GAMEPLAY_SLOT_DIVERSION, GAMEPLAY_SLOT_NORMAL, {"1:enter=3"}},
        {GAMEPLAY_SLOT_MISSION, GAMEPLAY_SLOT_MISSION, {"1:leave", "3:enter=3"}},
        {GAMEPLAY_SLOT_ACTIVITY, GAMEPLAY_SLOT_NORMAL, {"3:leave", "0:enter=3"}},
        {GAMEPLAY_SLOT_NORMAL, GAMEPLAY_SLOT_NORMAL, {"0:leave"}},
        {GAMEPLAY_SLOT_ACTIVITY, GAMEPLAY_SLOT_ACTIVITY, {"0:enter=3"}},
    };
    for (const switch_case& c : walk) {
        SCOPED_TRACE(c.to);
        gameplay_slot_request(c.to, &argument);
        gameplay_slot_switch();
        EXPECT_EQ(take_calls(), c.calls);
        EXPECT_EQ(gameplay_get_current(), c.to);
        EXPECT_EQ(gameplay_get_reported(), c.reported);
    }
    gameplay_slot_switch();  // nothing pending
    EXPECT_TRUE(take_calls().empty());
}

TEST_F(gameplay_slots_test, the_level_hooks_run_every_slot_and_end_on_normal)
{
    int argument = 1;
    gameplay_slot_request(GAMEPLAY_SLOT_MISSION, &argument);
    gameplay_slot_switch();
    gameplay_slot_request(GAMEPLAY_SLOT_ACTIVITY, &argument);
    take_calls();

    gameplay_slots_level_start();
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"0:level_start", "1:level_start", "3:level_start"}));
    gameplay_slots_level_end();
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"3:leave", "0:level_end", "1:level_end", "3:level_end"}));
    EXPECT_EQ(gameplay_get_current(), GAMEPLAY_SLOT_NORMAL);
    EXPECT_EQ(gameplay_get_reported(), GAMEPLAY_SLOT_NORMAL);
    EXPECT_EQ(gameplay_slot_requested(), -1);
    EXPECT_STREQ(gameplay_slot_name(GAMEPLAY_SLOT_MISSION), "Mission");
    EXPECT_STREQ(gameplay_slot_name(4), "");
}

}  // namespace
