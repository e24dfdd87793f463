#include "game/gamewide/gameplay_events.h"

#include <gtest/gtest.h>

#include "game/gamewide/cutscene/cutscene.h"
#include "game/interface/player_customize/player_creation.h"
#include "game/stats/stats.h"

namespace {

// Events that reach a slot's callbacks: which slot took which event, and
// what it was given.
struct gameplay_events_seen {
    int32_t slot = -1;
    int32_t event = -1;
    gameplay_event_args args;
};
gameplay_events_seen g_gameplay_events_seen;

template <int Slot, int Event>
void* gameplay_events_record(const gameplay_event_args& args)
{
    g_gameplay_events_seen = {Slot, Event, args};
    return &g_gameplay_events_seen;
}

class gameplay_events_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        gameplay_slots_reset();
        gameplay_slot_callbacks mission{};
        mission.events[10 - GAMEPLAY_EVENT_FIRST] = gameplay_events_record<3, 10>;
        mission.events[16 - GAMEPLAY_EVENT_FIRST] = gameplay_events_record<3, 16>;
        mission.events[GAMEPLAY_EVENT_LAST - GAMEPLAY_EVENT_FIRST] = gameplay_events_record<3, 28>;
        gameplay_slot_callbacks_set(GAMEPLAY_SLOT_MISSION, mission);
        gameplay_slot_callbacks diversion{};
        diversion.events[10 - GAMEPLAY_EVENT_FIRST] = gameplay_events_record<1, 10>;
        gameplay_slot_callbacks_set(GAMEPLAY_SLOT_DIVERSION, diversion);
        g_gameplay_events_seen = {};
    }
    void TearDown() override { gameplay_slots_reset(); }
};

TEST_F(gameplay_events_test, events_reach_the_current_slot_only)
{
    int victim = 0;
    int killer = 0;
    const gameplay_event_args args{&victim, &killer, nullptr, 2.5f};
    // "Normal" has no callbacks.
    EXPECT_EQ(gameplay_slot_event(10, args), nullptr);
    EXPECT_EQ(g_gameplay_events_seen.slot, -1);

    gameplay_slot_request(GAMEPLAY_SLOT_MISSION, nullptr);
    gameplay_slot_switch();
    EXPECT_EQ(gameplay_slot_event(10, args), &g_gameplay_events_seen);
    EXPECT_EQ(g_gameplay_events_seen.slot, 3);
    EXPECT_EQ(g_gameplay_events_seen.args.subject, &victim);
    EXPECT_EQ(g_gameplay_events_seen.args.other, &killer);
    EXPECT_EQ(g_gameplay_events_seen.args.value, 2.5f);
    // The first and the last event, an event without a callback, and
    // numbers outside 6-28 (the record's other callbacks among them).
    EXPECT_EQ(gameplay_slot_event(16, args), &g_gameplay_events_seen);
    EXPECT_EQ(g_gameplay_events_seen.event, 16);
    EXPECT_EQ(gameplay_slot_event(GAMEPLAY_EVENT_LAST, args), &g_gameplay_events_seen);
    EXPECT_EQ(g_gameplay_events_seen.event, 28);
    g_gameplay_events_seen = {};
    for (const int32_t event : {GAMEPLAY_EVENT_FIRST, 4, 5, 29, -1, 1000}) {
        EXPECT_EQ(gameplay_slot_event(event, args), nullptr) << event;
    }
    EXPECT_EQ(g_gameplay_events_seen.slot, -1);

    gameplay_slot_request(GAMEPLAY_SLOT_DIVERSION, nullptr);
    gameplay_slot_switch();
    gameplay_slot_event(10, args);
    EXPECT_EQ(g_gameplay_events_seen.slot, 1);
}

TEST(gameplay_character_created, tells_of_damaged_stats_once_and_closes_player_creation)
{
    player_creation_marks_set(true, true);
    stats_damaged_set(true);
    gameplay_character_created();
    EXPECT_FALSE(player_creation_active());
    EXPECT_FALSE(player_creation_pending());
    EXPECT_FALSE(stats_damaged());

    // While a cutscene plays the notice waits.
    stats_damaged_set(true);
    cutscene_set_playback_state(true, false);
    gameplay_character_created();
    EXPECT_TRUE(stats_damaged());
    cutscene_set_playback_state(false, false);
    gameplay_character_created();
    EXPECT_FALSE(stats_damaged());
    stats_damaged_set(false);
}

}  // namespace
