#include <gtest/gtest.h>

#include <vector>

#include "fake_online_sdk.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_transport.h"
#include "multi_test_support.h"

namespace {

class multi_address_test : public multi_test::sdk_fixture {};

TEST_F(multi_address_test, wire_form_golden_and_round_trip)
{
    multi_address udp = multi_address_udp(0x7F000001, 4200);
    multi_address p2p;
    multi_address_clear(&p2p);
    p2p.tag = 255;
    p2p.kind = 1;
    p2p.product_user_id = sdk.product("pu9");

    multi_packet p;
    ASSERT_TRUE(multi_packet_begin(&p, multi_test::TYPE_UNRELIABLE));
    multi_address_write(&udp, &p);
    multi_address_write(&p2p, &p);
    multi_packet_finish(&p);
    const std::vector<uint8_t> golden = {
        100, 27, 0,                                                          // header
        0,   0,  0, 0, 0x01, 0, 0, 0x7F, 255, 0x68, 0x10, 0,                 // kind 0, 127.0.0.1, tag, 4200, no id
        1,   0,  0, 0, 0,    0, 0, 0,    255, 0,    0,    'p', 'u', '9', 0,  // kind 1, no IPv4, the id's text
    };
    ASSERT_EQ(multi_packet_size(&p), golden.size());
    EXPECT_EQ(std::vector<uint8_t>(multi_packet_bytes(&p), multi_packet_bytes(&p) + golden.size()), golden);

    multi_packet r;
    ASSERT_NE(multi_packet_parse(&r, golden.data(), static_cast<uint32_t>(golden.size()), 0), 0u);
    multi_address a;
    multi_address b;
    multi_address_read(&a, &r);
    multi_address_read(&b, &r);
    EXPECT_TRUE(multi_address_same_peer(&a, &udp));
    EXPECT_EQ(int32_t{a.kind}, 0);
    EXPECT_EQ(uint32_t{b.ipv4}, 0u);
    EXPECT_NE(online_product_user_id{b.product_user_id},
              online_product_user_id{p2p.product_user_id});  // a new handle ...
    EXPECT_TRUE(multi_address_equal(&b, &p2p));              // ... for the same peer
    p2p.product_user_id = sdk.product("pu8");
    EXPECT_FALSE(multi_address_equal(&b, &p2p));

    // A short message reads as the cleared address.
    const uint8_t short_message[] = {100, 2, 0, 1, 0};
    ASSERT_NE(multi_packet_parse(&r, short_message, sizeof(short_message), 0), 0u);
    multi_address_read(&a, &r);
    EXPECT_EQ(uint32_t{a.ipv4}, 0u);
    EXPECT_EQ(online_product_user_id{a.product_user_id}, nullptr);
}

}  // namespace
