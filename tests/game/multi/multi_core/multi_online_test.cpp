#include "game/multi/multi_core/multi_online.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/multi/multi_core/multi_network.h"
#include "scripted_online_sdk.h"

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

// A fresh login state with the scripted SDK installed; the clocks move by
// clocks_advance.
class multi_online_login_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        *multi_online_state_get() = multi_online_state{};
        online_sdk_set(&sdk);
    }
    void TearDown() override
    {
        multi_online_shutdown();
        *multi_online_state_get() = multi_online_state{};
        online_sdk_set(nullptr);
    }
    void bring_up(const char* login, const char* password, const char* type)
    {
        multi_online_set_credentials(login, password, type);
        multi_eos_platform_init();
    }
    static std::string text_of(online_product_user_id id)
    {
        char text[ONLINE_ID_TEXT_MAX + 1];
        int32_t length = sizeof(text);
        if (online_sdk_get()->product_user_id_to_string(id, text, &length) != ONLINE_SUCCESS) {
            return {};
        }
        return text;
    }
    scripted_online_sdk sdk;
};

TEST_F(multi_online_login_test, login_type_chooses_the_credentials)
{
    struct row {
        const char* type;
        int32_t credential_type;
    };
    const row rows[] = {
        {"exchangecode", ONLINE_CREDENTIALS_EXCHANGE_CODE},
        {"", ONLINE_CREDENTIALS_DEVELOPER},
        {"developer", ONLINE_CREDENTIALS_DEVELOPER},
        {"ExchangeCode", ONLINE_CREDENTIALS_DEVELOPER},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.type);
        multi_online_set_credentials("a", "secret", r.type);
        sdk.auth_calls.clear();
        multi_online_state_get()->platform = reinterpret_cast<online_platform>(&sdk);
        multi_online_login(true);
        ASSERT_EQ(sdk.auth_calls.size(), 1u);
        EXPECT_EQ(sdk.auth_calls[0].credential_type, r.credential_type);
        EXPECT_EQ(sdk.auth_calls[0].api_version, ONLINE_OPTIONS_VERSION);
    }
}

TEST_F(multi_online_login_test, new_account_creates_its_product_user_and_registers_once)
{
    sdk.connect_result = ONLINE_INVALID_USER;
    bring_up("a", "secret", "developer");
    EXPECT_EQ(sdk.init_calls, 1);
    ASSERT_EQ(sdk.auth_ids.size(), 1u);
    EXPECT_EQ(sdk.auth_ids[0], "a");
    EXPECT_EQ(sdk.auth_tokens[0], "secret");
    EXPECT_EQ(multi_online_state_get()->login_in_progress, 1);
    EXPECT_FALSE(multi_online_user_ids_valid());

    multi_online_tick();  // auth completes, connect asked
    multi_online_tick();  // connect answers 3, create user asked
    multi_online_tick();  // create user completes
    EXPECT_EQ(sdk.create_user_calls, 1);
    ASSERT_EQ(sdk.connect_tokens.size(), 1u);
    EXPECT_EQ(sdk.connect_tokens[0], "access-token");
    EXPECT_EQ(sdk.copies_outstanding, 0);
    EXPECT_TRUE(multi_online_user_ids_valid());
    EXPECT_EQ(text_of(multi_online_state_get()->local_ids.product_user_id), "product-new");
    EXPECT_EQ(multi_online_state_get()->login_in_progress, 0);
    // The login made the presence update due at once; the same tick ran it,
    // and the next is 3 s away.
    EXPECT_GT(timestamp_realtime_time_left(multi_online_state_get()->presence_timer), 2900);

    // A second login in the process registers no notification again.
    sdk.connect_result = ONLINE_SUCCESS;
    multi_online_login(true);
    for (int i = 0; i < 3; ++i) {
        multi_online_tick();
    }
    EXPECT_EQ(text_of(multi_online_state_get()->local_ids.product_user_id), "product-a");
    EXPECT_EQ(sdk.expiration_registrations, 1);

    // The bring-up runs once per process.
    multi_eos_platform_init();
    EXPECT_EQ(sdk.init_calls, 1);
}

TEST_F(multi_online_login_test, failed_steps_retry_the_whole_login_every_20_seconds)
{
    struct row {
        const char* name;
        online_result auth, connect, create;
    };
    const row rows[] = {
        {"auth", ONLINE_NO_CONNECTION, ONLINE_SUCCESS, ONLINE_SUCCESS},
        {"connect", ONLINE_SUCCESS, ONLINE_NO_CONNECTION, ONLINE_SUCCESS},
        {"create user", ONLINE_SUCCESS, ONLINE_INVALID_USER, ONLINE_NO_CONNECTION},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        sdk.drop_pending();
        sdk.auth_calls.clear();
        sdk.auth_tokens.clear();
        sdk.auth_result = r.auth;
        sdk.connect_result = r.connect;
        sdk.create_result = r.create;
        bring_up("code", "exchange-code", "exchangecode");
        for (int i = 0; i < 3; ++i) {
            multi_online_tick();
        }
        const multi_online_state* const s = multi_online_state_get();
        EXPECT_EQ(s->retry_pending, 1);
        EXPECT_EQ(s->login_in_progress, 0);
        EXPECT_FALSE(online_user_id_valid(&s->local_ids));
        EXPECT_EQ(sdk.auth_calls.size(), 1u);
        clocks_advance(19990.0f);
        multi_online_tick();
        EXPECT_EQ(sdk.auth_calls.size(), 1u);
        clocks_advance(20.0f);
        multi_online_tick();
        ASSERT_EQ(sdk.auth_calls.size(), 2u);
        // The retry uses the same stored values.
        EXPECT_EQ(sdk.auth_tokens[1], "exchange-code");
    }
}

TEST_F(multi_online_login_test, expiry_renews_the_connect_login_or_logs_out_after_600_seconds)
{
    bring_up("a", "secret", "");
    for (int i = 0; i < 2; ++i) {
        multi_online_tick();
    }
    ASSERT_TRUE(multi_online_user_ids_valid());
    const multi_online_state* const s = multi_online_state_get();

    sdk.expire();
    multi_online_tick();
    EXPECT_EQ(s->renewal_pending, 1);
    EXPECT_EQ(sdk.connect_tokens.size(), 2u);
    multi_online_tick();
    EXPECT_EQ(s->renewal_pending, 0);
    EXPECT_TRUE(multi_online_user_ids_valid());

    // A renewal that never completes: the ids stay until 600 s have passed.
    sdk.connect_hangs = true;
    sdk.expire();
    multi_online_tick();
    EXPECT_EQ(s->login_in_progress, 1);
    clocks_advance(599000.0f);
    multi_online_tick();
    EXPECT_TRUE(multi_online_user_ids_valid());
    clocks_advance(1001.0f);
    multi_online_tick();
    EXPECT_FALSE(multi_online_user_ids_valid());
    EXPECT_EQ(s->renewal_pending, 0);
    EXPECT_EQ(s->login_in_progress, 0);
    EXPECT_FALSE(timestamp_valid(s->presence_timer));
}

TEST_F(multi_online_login_test, nat_type_and_display_name)
{
    EXPECT_EQ(multi_online_get_nat_type(), 3);  // no platform yet
    bring_up("a", "secret", "");
    struct row {
        online_nat_type nat;
        online_result result;
        int32_t expected;
    };
    const row rows[] = {
        {ONLINE_NAT_OPEN, ONLINE_SUCCESS, 0},         {ONLINE_NAT_MODERATE, ONLINE_SUCCESS, 1},
        {ONLINE_NAT_STRICT, ONLINE_SUCCESS, 2},       {ONLINE_NAT_UNKNOWN, ONLINE_SUCCESS, 3},
        {ONLINE_NAT_STRICT, ONLINE_NO_CONNECTION, 0},
    };
    for (const row& r : rows) {
        sdk.nat = r.nat;
        sdk.nat_result = r.result;
        EXPECT_EQ(multi_online_get_nat_type(), r.expected) << r.nat << " " << r.result;
        EXPECT_EQ(multi_get_nat_type(), r.expected);
    }

    char16_t name[5] = u"xxxx";
    EXPECT_FALSE(multi_online_get_display_name(name, 5));  // not logged in yet
    EXPECT_EQ(std::u16string(name), u"xxxx");
    multi_online_tick();
    multi_online_tick();
    ASSERT_TRUE(multi_online_get_display_name(name, 5));
    EXPECT_EQ(std::u16string(name), u"Disp");
    EXPECT_EQ(sdk.copies_outstanding, 0);
}

TEST_F(multi_online_login_test, launcher_values_are_refused_when_too_long_and_wiped_at_shutdown)
{
    const std::string long_password(MULTI_LOGIN_TEXT_MAX + 1, 'p');
    bring_up("a", long_password.c_str(), "");
    const multi_online_state* const s = multi_online_state_get();
    EXPECT_TRUE(sdk.auth_calls.empty());
    EXPECT_EQ(s->retry_pending, 1);
    EXPECT_EQ(s->password[0], 0);

    multi_online_set_credentials("a", "secret", "developer");
    EXPECT_STREQ(s->password, "secret");
    multi_online_shutdown();
    const char zero[sizeof(s->password)] = {};
    EXPECT_EQ(std::memcmp(s->password, zero, sizeof(zero)), 0);
    EXPECT_EQ(s->login[0], 0);
    EXPECT_EQ(s->login_type[0], 0);
    EXPECT_EQ(multi_online_get_platform(), nullptr);
}

TEST(multi_online_null, without_online_services_nothing_logs_in)
{
    *multi_online_state_get() = multi_online_state{};
    multi_online_set_credentials("a", "secret", "developer");
    multi_eos_platform_init();
    EXPECT_EQ(multi_online_get_platform(), nullptr);
    EXPECT_EQ(multi_online_state_get()->sdk_initialised, 0);
    EXPECT_EQ(multi_online_get_nat_type(), 3);
    EXPECT_FALSE(multi_online_user_ids_valid());
    multi_online_tick();
    multi_online_shutdown();
    *multi_online_state_get() = multi_online_state{};
}

}  // namespace
