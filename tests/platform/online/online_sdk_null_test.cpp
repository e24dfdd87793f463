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

}  // namespace
