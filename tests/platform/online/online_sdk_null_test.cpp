#include <gtest/gtest.h>

#include "platform/online/online_sdk.h"

namespace {

struct login_log {
    int calls = 0;
    online_result result = ONLINE_SUCCESS;
};

void on_login(online_result result, void*, void* data)
{
    login_log* const log = static_cast<login_log*>(data);
    ++log->calls;
    log->result = result;
}

void on_connect(online_result result, online_product_user_id, online_continuance_token, void* data)
{
    on_login(result, nullptr, data);
}

TEST(online_sdk_null, every_call_fails_and_completions_wait_for_the_tick)
{
    online_sdk* const sdk = online_sdk_get();
    ASSERT_EQ(sdk, online_sdk_null());
    EXPECT_NE(sdk->initialize(online_initialize_options{}), ONLINE_SUCCESS);
    const online_platform platform = sdk->platform_create(online_platform_options{});
    EXPECT_EQ(platform, nullptr);
    EXPECT_FALSE(sdk->product_user_id_is_valid(nullptr));
    EXPECT_EQ(sdk->product_user_id_from_string("abc"), nullptr);
    char text[8] = "zz";
    int32_t length = sizeof(text);
    EXPECT_NE(sdk->account_id_to_string(nullptr, text, &length), ONLINE_SUCCESS);
    EXPECT_STREQ(text, "");

    uint32_t size = 99;
    EXPECT_NE(sdk->p2p_get_next_packet_size(platform, nullptr, &size), ONLINE_SUCCESS);
    EXPECT_EQ(size, 0u);
    EXPECT_NE(sdk->p2p_send_packet(platform, online_p2p_send_options{}), ONLINE_SUCCESS);
    EXPECT_EQ(sdk->auth_copy_user_auth_token(platform, nullptr), nullptr);
    EXPECT_EQ(sdk->user_info_copy(platform, nullptr, nullptr), nullptr);
    EXPECT_EQ(sdk->connect_add_notify_auth_expiration(platform, nullptr, nullptr), 0u);
    online_nat_type nat = ONLINE_NAT_OPEN;
    EXPECT_NE(sdk->p2p_get_nat_type(platform, &nat), ONLINE_SUCCESS);
    EXPECT_EQ(nat, ONLINE_NAT_UNKNOWN);

    login_log log;
    sdk->auth_login(platform, online_login_options{}, &log, &on_login);
    sdk->connect_login(platform, online_login_options{}, &log, &on_connect);
    sdk->connect_create_user(platform, nullptr, &log, &on_login);
    EXPECT_EQ(log.calls, 0);
    sdk->platform_tick(platform);
    EXPECT_EQ(log.calls, 3);
    EXPECT_EQ(log.result, ONLINE_NOT_CONFIGURED);
    sdk->platform_tick(platform);
    EXPECT_EQ(log.calls, 3);
}

TEST(online_sdk_null, session_search_and_presence_calls_fail_without_work)
{
    online_sdk* const sdk = online_sdk_null();
    online_session_modification m = reinterpret_cast<online_session_modification>(1);
    EXPECT_NE(sdk->sessions_create_modification(nullptr, online_create_session_options{}, &m), ONLINE_SUCCESS);
    EXPECT_EQ(m, nullptr);
    online_session_search search = reinterpret_cast<online_session_search>(1);
    EXPECT_NE(sdk->sessions_create_search(nullptr, 20, &search), ONLINE_SUCCESS);
    EXPECT_EQ(search, nullptr);
    online_presence_modification p = reinterpret_cast<online_presence_modification>(1);
    EXPECT_NE(sdk->presence_create_modification(nullptr, nullptr, &p), ONLINE_SUCCESS);
    EXPECT_EQ(p, nullptr);
    // An asynchronous call that does not start never completes.
    int calls = 0;
    auto count = [](online_result, const char*, void* data) { ++*static_cast<int*>(data); };
    EXPECT_NE(sdk->sessions_destroy_session(nullptr, "LocalEpicSession", &calls, count), ONLINE_SUCCESS);
    EXPECT_NE(sdk->sessions_update_session(nullptr, nullptr, &calls, count), ONLINE_SUCCESS);
    EXPECT_NE(sdk->presence_set(nullptr, nullptr, nullptr, &calls, count), ONLINE_SUCCESS);
    sdk->platform_tick(nullptr);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(sdk->p2p_add_notify_connection_request(nullptr, nullptr, nullptr, nullptr), 0u);
    char country[ONLINE_COUNTRY_CODE_SIZE] = "zz";
    int32_t length = sizeof(country);
    EXPECT_NE(sdk->platform_get_active_country_code(nullptr, nullptr, country, &length), ONLINE_SUCCESS);
    EXPECT_STREQ(country, "");
}

TEST(online_sdk, presence_edits_count_their_done_codes)
{
    for (int32_t code : {0, 9, 15, 19, 20, 24}) {
        EXPECT_TRUE(online_presence_result_done(static_cast<online_result>(code), false)) << code;
        EXPECT_TRUE(online_presence_result_done(static_cast<online_result>(code), true)) << code;
    }
    EXPECT_FALSE(online_presence_result_done(static_cast<online_result>(18), false));
    EXPECT_TRUE(online_presence_result_done(static_cast<online_result>(18), true));
    EXPECT_FALSE(online_presence_result_done(static_cast<online_result>(11), true));
}

}  // namespace
