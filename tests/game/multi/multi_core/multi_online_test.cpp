#include "game/multi/multi_core/multi_online.h"

#include <gtest/gtest.h>

#include <string>

#include "game/multi/multi_core/multi_network.h"

namespace {

int g_results = 0;
int32_t g_last_result = -1;

void on_login_result(int32_t result)
{
    ++g_results;
    g_last_result = result;
}

TEST(multi_online, failed_login_tells_once_and_schedules_a_retry)
{
    multi_online_state* const s = multi_online_state_get();
    *s = multi_online_state{};
    s->login_in_progress = 1;
    s->login_result = &on_login_result;
    multi_login_complete(ONLINE_NOT_CONFIGURED, nullptr, nullptr);
    multi_login_complete(ONLINE_NOT_CONFIGURED, nullptr, nullptr);
    EXPECT_EQ(g_results, 1);
    EXPECT_EQ(g_last_result, 1);
    EXPECT_EQ(s->login_result, nullptr);
    EXPECT_EQ(s->retry_pending, 1);
    EXPECT_EQ(s->login_in_progress, 0);
    EXPECT_GT(timestamp_realtime_time_left(s->retry_timer), 19000);
    EXPECT_TRUE(timestamp_realtime_elapsed(s->presence_timer));
    // Without online services nobody is ever logged in.
    EXPECT_FALSE(multi_online_user_is_logged_in());
    *s = multi_online_state{};
}

TEST(multi_online, local_player_name_falls_back_and_is_cut_to_the_capacity)
{
    char16_t name[16];
    EXPECT_TRUE(multi_get_local_player_name(name, 8));
    EXPECT_EQ(std::u16string(name), u"DEFAULT");
    EXPECT_TRUE(multi_get_local_player_name(name, 16));
    EXPECT_EQ(std::u16string(name).size(), 15u);
    EXPECT_FALSE(multi_get_local_player_name(nullptr, 8));
}

}  // namespace
