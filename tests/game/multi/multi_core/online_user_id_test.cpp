#include "game/multi/multi_core/online_user_id.h"

#include <gtest/gtest.h>

#include "fake_online_sdk.h"
#include "game/multi/multi_core/multi_packet.h"
#include "multi_test_support.h"

namespace {

class online_user_id_test : public multi_test::sdk_fixture {};

TEST_F(online_user_id_test, equality_by_text_forms)
{
    online_user_id a;
    online_user_id b;
    EXPECT_FALSE(online_user_id_equal(&a, &b));  // cleared records are not equal
    EXPECT_FALSE(online_user_id_valid(&a));

    // Same product user id text through different handles, different
    // account ids: equal.
    a = {sdk.account("acc-1"), sdk.product("puid-7")};
    b = {sdk.account("acc-2"), sdk.product("puid-7")};
    EXPECT_NE(a.product_user_id, b.product_user_id);
    EXPECT_TRUE(online_user_id_equal(&a, &b));
    EXPECT_TRUE(online_user_id_product_equal(&a, sdk.product("puid-7")));
    EXPECT_FALSE(online_user_id_account_equal(&a, b.account_id));

    b.product_user_id = sdk.product("puid-8");
    EXPECT_FALSE(online_user_id_equal(&a, &b));
    b.account_id = sdk.account("acc-1");
    EXPECT_TRUE(online_user_id_equal(&a, &b));

    online_user_id empty_text{nullptr, sdk.product("")};
    EXPECT_TRUE(online_user_id_product_text_empty(&empty_text));
    EXPECT_FALSE(online_user_id_product_text_empty(&a));
}

TEST_F(online_user_id_test, write_and_read)
{
    const online_user_id ids{sdk.account("acc-1"), sdk.product("puid-7")};
    const online_user_id none;
    multi_packet p;
    ASSERT_TRUE(multi_packet_begin(&p, multi_test::TYPE_UNRELIABLE));
    online_user_id_write(&ids, &p);
    online_user_id_write(&none, &p);
    multi_packet_finish(&p);
    const uint8_t golden[] = {100, 15, 0, 'a', 'c', 'c', '-', '1', 0, 'p', 'u', 'i', 'd', '-', '7', 0, 0};
    ASSERT_EQ(multi_packet_size(&p), 3u + 15u);
    EXPECT_EQ(std::memcmp(multi_packet_bytes(&p), golden, sizeof(golden)), 0);

    multi_packet r;
    ASSERT_NE(multi_packet_parse(&r, multi_packet_bytes(&p), multi_packet_size(&p), 0), 0u);
    online_user_id back;
    online_user_id_read(&back, &r);
    EXPECT_TRUE(online_user_id_equal(&back, &ids));
    online_user_id_read(&back, &r);
    EXPECT_EQ(back.account_id, nullptr);
    EXPECT_EQ(back.product_user_id, nullptr);
}

}  // namespace
