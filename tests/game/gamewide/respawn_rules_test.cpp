#include "game/gamewide/respawn_rules.h"

#include <gtest/gtest.h>

#include <limits>

#include "game/gamewide/tunables.h"

namespace {

TEST(respawn_rules, the_charge_takes_the_cost_or_all_the_cash_and_nothing_for_a_bad_cost)
{
    struct charge_case {
        const char* name;
        int64_t cash_cents;
        float cost_dollars;
        int64_t charge;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const charge_case cases[] = {
        {"50 dollars against a cost of 100: all of it", 5000, 100.0f, 5000},
        {"more than the cost: the cost", 25000, 100.0f, 10000},
        {"exactly the cost", 10000, 100.0f, 10000},
        {"a fractional cost", 10000, 12.5f, 1250},
        {"no cash", 0, 100.0f, 0},
        {"negative cash", -500, 100.0f, 0},
        {"a cost of 0", 5000, 0.0f, 0},
        {"a negative cost", 5000, -1.0f, 0},
        {"a NaN cost", 5000, std::numeric_limits<float>::quiet_NaN(), 0},
        {"an infinite cost", 5000, inf, 0},
        {"a cost beyond 64-bit cents", std::numeric_limits<int64_t>::max(), 3.0e38f,
         std::numeric_limits<int64_t>::max()},
    };
    for (const charge_case& c : cases) {
        EXPECT_EQ(respawn_charge_cents(c.cash_cents, c.cost_dollars), c.charge) << c.name;
    }
}

TEST(respawn_rules, death_and_arrest_take_their_own_cost_stat_and_message)
{
    const float saved_death = Death_cost;
    const float saved_busted = Busted_cost;
    Death_cost = 100.0f;
    Busted_cost = 40.0f;

    const respawn_charge death = respawn_charge_for(respawn_kind_of(false, true), 5000, false);
    EXPECT_EQ(death.cents, 5000);
    EXPECT_EQ(death.cents / 100, 50);  // the stat grows by whole dollars
    EXPECT_EQ(death.stat, 4);
    EXPECT_EQ(death.message, 14);

    const respawn_charge arrest = respawn_charge_for(respawn_kind_of(true, true), 100000, false);
    EXPECT_EQ(arrest.cents, 4000);
    EXPECT_EQ(arrest.stat, 5);
    EXPECT_EQ(arrest.message, 13);

    EXPECT_EQ(respawn_charge_for(RESPAWN_DEATH, 100000, true).cents, 0);
    Death_cost = saved_death;
    Busted_cost = saved_busted;
}

TEST(respawn_rules, the_kind_is_arrest_unless_the_player_is_dead_and_not_arrested)
{
    EXPECT_EQ(respawn_kind_of(false, true), RESPAWN_DEATH);
    EXPECT_EQ(respawn_kind_of(true, true), RESPAWN_ARREST);
    EXPECT_EQ(respawn_kind_of(true, false), RESPAWN_ARREST);
    EXPECT_EQ(respawn_kind_of(false, false), RESPAWN_ARREST);
}

TEST(respawn_rules, the_place_is_the_first_source_that_offers_one)
{
    const matrix33 identity{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const respawn_place own{{1.0f, 0.0f, 0.0f}, identity};
    const respawn_place nearest{{2.0f, 0.0f, 0.0f}, identity};
    const respawn_place start{{3.0f, 0.0f, 0.0f}, identity};
    const respawn_place current{{4.0f, 0.0f, 0.0f}, identity};
    struct place_case {
        const respawn_place* own;
        const respawn_place* nearest;
        const respawn_place* start;
        respawn_place_source source;
        float x;
    };
    const place_case cases[] = {
        {&own, &nearest, &start, RESPAWN_PLACE_OWN, 1.0f},
        {nullptr, &nearest, &start, RESPAWN_PLACE_NEAREST, 2.0f},
        {nullptr, nullptr, &start, RESPAWN_PLACE_LEVEL_START, 3.0f},
        {nullptr, nullptr, nullptr, RESPAWN_PLACE_CURRENT, 4.0f},
        {&own, nullptr, nullptr, RESPAWN_PLACE_OWN, 1.0f},
    };
    for (const place_case& c : cases) {
        respawn_place out{};
        EXPECT_EQ(respawn_place_choose(respawn_place_offers{c.own, c.nearest, c.start, current}, &out), c.source);
        EXPECT_EQ(out.position.x, c.x);
    }
}

}  // namespace
