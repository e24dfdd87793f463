#include "game/gamewide/game_calendar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/gamewide/cutscene/cutscene.h"
#include "game/stats/stats.h"

namespace {

struct ymdhms {
    int year, month, day, hour, minute, second;
    bool operator==(const ymdhms&) const = default;
};

ymdhms fields(const game_date_time& d)
{
    return {d.year, d.month + 1, d.day, d.hour, d.minute, d.second};
}

std::ostream& operator<<(std::ostream& out, const ymdhms& v)
{
    return out << v.year << "-" << v.month << "-" << v.day << " " << v.hour << ":" << v.minute << ":" << v.second;
}

game_date_time make(int year, int month, int day, int hour, int minute, int second)
{
    game_date_time d{};
    game_date_time_set(&d, static_cast<uint16_t>(year), static_cast<uint8_t>(month - 1), static_cast<uint8_t>(day),
                       static_cast<uint8_t>(hour), static_cast<uint8_t>(minute), static_cast<uint8_t>(second));
    return d;
}

std::vector<float> g_told;

class game_calendar_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        game_calendar_clear_listeners();
        game_calendar_init();
        game_calendar_set_play_time(0.0f);
        cutscene_set_object_state(cutscene_object_state{});
        stats_reset_record();
        g_told.clear();
    }
    void TearDown() override
    {
        game_calendar_clear_listeners();
        cutscene_set_object_state(cutscene_object_state{});
    }
};

TEST_F(game_calendar_test, a_day_after_the_start_date)
{
    const game_date_time start = game_calendar_date();
    EXPECT_EQ(fields(start), (ymdhms{2004, 4, 13, 10, 17, 33}));
    EXPECT_EQ(start.weekday, 1);  // 103 days after a 3
    game_calendar_advance(86400.0f, true, false, false);
    const game_date_time& next = game_calendar_date();
    EXPECT_EQ(fields(next), (ymdhms{2004, 4, 14, 10, 17, 33}));
    EXPECT_EQ(next.weekday, start.weekday + 1);
    EXPECT_EQ(next.moon_day, start.moon_day + 1);
}

TEST_F(game_calendar_test, adding_and_subtracting_seconds_across_days_months_and_years)
{
    struct row {
        ymdhms from;
        float seconds;
        ymdhms to;
    };
    const row rows[] = {
        {{2004, 2, 28, 23, 59, 59}, 1.0f, {2004, 2, 29, 0, 0, 0}},  // leap year
        {{2100, 2, 28, 23, 59, 59}, 1.0f, {2100, 3, 1, 0, 0, 0}},   // divisible by 100
        {{2000, 2, 28, 23, 59, 59}, 1.0f, {2000, 2, 29, 0, 0, 0}},  // divisible by 400
        {{2004, 12, 31, 23, 59, 59}, 1.0f, {2005, 1, 1, 0, 0, 0}},
        {{2004, 4, 30, 12, 0, 0}, 86400.0f * 3 + 60.0f, {2004, 5, 3, 12, 1, 0}},
        {{2005, 1, 1, 0, 0, 0}, -1.0f, {2004, 12, 31, 23, 59, 59}},
        {{2004, 3, 1, 0, 0, 0}, -1.0f, {2004, 2, 29, 23, 59, 59}},
        {{2004, 1, 1, 6, 0, 0}, -86400.0f * 2 - 7200.0f, {2003, 12, 30, 4, 0, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.from << " + " << r.seconds);
        game_date_time d = make(r.from.year, r.from.month, r.from.day, r.from.hour, r.from.minute, r.from.second);
        const int weekday = d.weekday;
        game_date_time_add_seconds(&d, r.seconds);
        EXPECT_EQ(fields(d), r.to);
        const int64_t days = game_date_time_seconds_between(make(r.to.year, r.to.month, r.to.day, 0, 0, 0),
                                                            make(r.from.year, r.from.month, r.from.day, 0, 0, 0)) /
                             86400;
        EXPECT_EQ(d.weekday, ((weekday + days) % 7 + 7) % 7);
    }
}

TEST_F(game_calendar_test, set_hour_borrows_an_hour_for_earlier_minutes)
{
    game_calendar_set_date(make(2004, 4, 13, 16, 45, 20));
    game_calendar_set_hour(1430);
    EXPECT_EQ(fields(game_calendar_date()), (ymdhms{2004, 4, 14, 14, 30, 20}));
    game_calendar_set_hour(9);
    EXPECT_EQ(fields(game_calendar_date()), (ymdhms{2004, 4, 15, 9, 30, 20}));
    game_calendar_set_hour(950);
    EXPECT_EQ(fields(game_calendar_date()), (ymdhms{2004, 4, 15, 9, 50, 20}));
}

TEST_F(game_calendar_test, advance_to_the_current_time_moves_one_day)
{
    game_calendar_advance_to(10, 17, 33);
    EXPECT_EQ(fields(game_calendar_date()), (ymdhms{2004, 4, 14, 10, 17, 33}));
    game_calendar_advance_to(6, 0, 0);
    EXPECT_EQ(fields(game_calendar_date()), (ymdhms{2004, 4, 15, 6, 0, 0}));
}

TEST_F(game_calendar_test, scale_zero_freezes_except_in_a_cutscene_or_when_forced)
{
    game_calendar_set_scale(0.0f);
    game_calendar_advance(10.0f, false, false, false);
    EXPECT_EQ(fields(game_calendar_date()), (ymdhms{2004, 4, 13, 10, 17, 33}));
    EXPECT_FLOAT_EQ(game_calendar_get_play_time(), 10.0f);
    EXPECT_EQ(stat_update_count(0), 1u);

    cutscene_object_state in_cutscene;
    in_cutscene.in_progress = true;
    cutscene_set_object_state(in_cutscene);
    game_calendar_advance(7.0f, true, false, false);
    EXPECT_EQ(fields(game_calendar_date()), (ymdhms{2004, 4, 13, 10, 17, 40}));
    cutscene_set_object_state(cutscene_object_state{});
    game_calendar_advance(5.0f, true, false, true);
    EXPECT_EQ(fields(game_calendar_date()), (ymdhms{2004, 4, 13, 10, 17, 45}));

    game_calendar_set_scale(40.0f);
    game_calendar_advance(1.5f, false, false, false);  // 60 game seconds
    EXPECT_EQ(fields(game_calendar_date()), (ymdhms{2004, 4, 13, 10, 18, 45}));
}

TEST_F(game_calendar_test, listeners_hear_each_move_unless_deferred)
{
    ASSERT_TRUE(game_calendar_add_listener([](float seconds) { g_told.push_back(seconds); }));
    game_calendar_advance(2.0f, false, false, false);
    game_calendar_advance(3.0f, false, true, false);
    EXPECT_FLOAT_EQ(game_calendar_deferred_step(), 120.0f);
    game_calendar_advance_to(11, 0, 0);
    ASSERT_EQ(g_told.size(), 2u);
    EXPECT_FLOAT_EQ(g_told[0], 80.0f);
    EXPECT_FLOAT_EQ(g_told[1], 39.0f * 60.0f + 7.0f);  // 10:20:53 to 11:00:00
}

TEST_F(game_calendar_test, seconds_that_are_not_finite_move_nothing)
{
    const game_date_time before = game_calendar_date();
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()}) {
        game_calendar_advance(bad, false, false, true);
        game_calendar_advance(bad, true, false, true);
    }
    EXPECT_EQ(fields(game_calendar_date()), fields(before));
    EXPECT_EQ(game_calendar_date().fraction, before.fraction);
    EXPECT_FLOAT_EQ(game_calendar_get_play_time(), 0.0f);
    // A finite but absurd move ends without running for ever.
    game_date_time d = before;
    game_date_time_add_seconds(&d, 3.0e38f);
    game_date_time_subtract_seconds(&d, 3.0e38f);
}

TEST_F(game_calendar_test, a_preset_index_outside_the_table_is_refused)
{
    tod_reset();
    EXPECT_FALSE(tod_apply_preset_index(-1));
    EXPECT_FALSE(tod_apply_preset_index(TOD_PRESET_COUNT));
    EXPECT_FALSE(tod_preset_applied());
    EXPECT_TRUE(tod_apply_preset_index(3));
    EXPECT_EQ(tod_day_night_index(), 3);
    EXPECT_FALSE(tod_apply_preset_index(127));
    EXPECT_EQ(tod_day_night_index(), 3);
}

TEST_F(game_calendar_test, date_arithmetic)
{
    const game_date_time a = make(2005, 3, 1, 12, 0, 0);
    const game_date_time b = make(2004, 2, 28, 11, 59, 30);
    EXPECT_EQ(game_date_time_seconds_between(a, b), (366 + 1) * 86400 + 30);
    EXPECT_EQ(game_date_time_seconds_between(b, a), -((366 + 1) * 86400 + 30));
    EXPECT_TRUE(game_date_time_is_after(a, b));
    EXPECT_FALSE(game_date_time_is_after(b, a));
    EXPECT_FALSE(game_date_time_is_after(a, a));
    EXPECT_EQ(days_in_month(1, 2004), 29);
    EXPECT_EQ(days_in_month(1, 1900), 28);
    EXPECT_EQ(day_of_year_before(1, 2, 2004), 60);

    game_date_time h = make(2004, 12, 31, 22, 30, 15);
    game_date_time_add_hours(&h, 3);
    EXPECT_EQ(fields(h), (ymdhms{2005, 1, 1, 1, 30, 15}));
    game_date_time_add_days(&h, 59);
    EXPECT_EQ(fields(h), (ymdhms{2005, 3, 1, 1, 30, 15}));
    game_date_time_add_days(&h, -5);
    EXPECT_EQ(fields(h), (ymdhms{2005, 3, 1, 1, 30, 15}));
}

}  // namespace
