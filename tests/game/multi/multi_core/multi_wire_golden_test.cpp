// Byte images of the session and join messages, written here by hand from
// the message layouts (little-endian fields; odd bits gathered least
// significant first in a bit byte claimed where the first of them falls),
// and compared with what the project's writers produce.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_online_sdk.h"
#include "game/multi/multi_core/multi_lan.h"
#include "multi_session_support.h"

namespace {

using multi_test::bytes;

bytes with_header(uint8_t type, uint16_t sequence, bool ordered, const bytes& body)
{
    const uint32_t length = static_cast<uint32_t>(body.size()) + (ordered ? 2 : 0);
    bytes m = {type, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    if (ordered) {
        m.push_back(static_cast<uint8_t>(sequence));
        m.push_back(static_cast<uint8_t>(sequence >> 8));
    }
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

bytes concat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// 127.0.0.1, port 0, as this machine's member address reads without a
// socket: kind 0, IPv4, tag 255, port, an empty product user id.
const bytes LOCAL_ADDRESS = {0, 0, 0, 0, 0x01, 0, 0, 0x7F, 0xFF, 0, 0, 0};
const bytes EMPTY_IDS = {0, 0};
const bytes NAME_AL = {'A', 0, 'l', 0, 0, 0};

class multi_wire_golden_test : public multi_test::session_fixture {
protected:
    void SetUp() override
    {
        session_fixture::SetUp();
        session = host_session();
        std::memcpy(session->local->name, u"Al", 6);
        remote = add_member(session, 1, 5001);
        multi_test::take_queued(remote);
    }

    multi_session* session = nullptr;
    multi_connection* remote = nullptr;
};

TEST_F(multi_wire_golden_test, join_request)
{
    multi_session_description d = session->description;
    d.handle_word = 0x0102030405060708ull;
    multi_packet p;
    ASSERT_TRUE(multi_join_write_request(&p, &d, session->local, MULTI_PROTOCOL_VERSION, 0x11223344, true));
    const bytes body = concat({
        {0x00},                                            // kind 0
        {0x0D, 0, 0, 0},                                   // version 13
        {0x00, 0xE0, 0, 0},                                // rate 57,344
        {0x44, 0x33, 0x22, 0x11},                          // token
        {0x01},                                            // bit byte: invited; later mode, closed, flags 0-3
        LOCAL_ADDRESS,                                     // the sender's address
        {0x01, 0, 0, 0x7F, 0},                             // ident: address word, no product id
        {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01},  // handle word
        {0},                                               // no session id
        EMPTY_IDS,                                         // host ids
        LOCAL_ADDRESS,                                     // host address
        {0},                                               // host index
        {1, 2},                                            // permission, max members
        {0x04},                                            // second bit byte: flags 4-7 (bit 6), voice
        EMPTY_IDS,                                         // the sender's ids
        {0, 0, 0, 0, 0, 0},                                // net id, rate
        NAME_AL,
        bytes(32, 0),  // content set
    });
    EXPECT_EQ(multi_test::message_bytes(&p), with_header(MULTI_TYPE_JOIN_REL, 0, true, body));
}

TEST_F(multi_wire_golden_test, new_member_and_conn_left)
{
    multi_join_announce_member(remote, session->local);
    multi_connection_send_left(remote, 0, 15);
    const std::vector<bytes> queued = multi_test::take_queued(remote);
    ASSERT_EQ(queued.size(), 2u);
    const bytes announcement = concat({{0x05, 0x00}, LOCAL_ADDRESS, EMPTY_IDS, {0, 0, 0, 0, 0, 0, 0}, NAME_AL});
    EXPECT_EQ(queued[0], with_header(MULTI_TYPE_JOIN_REL, 0, true, announcement));
    EXPECT_EQ(queued[1], with_header(MULTI_TYPE_CONN_LEFT, 1, true, {0x00, 0x0F}));
}

TEST_F(multi_wire_golden_test, clock)
{
    session->game_clock = {0x01020304, 0x01020304, 0x01020304};
    session->real_clock = {0x0A0B0C0D, 0x0A0B0C0D, 0x0A0B0C0D};
    session->heartbeat_timer.value = 0;
    pass();
    bytes found;
    for (const bytes& m : multi_test::take_sent_messages()) {
        found = m[0] == MULTI_TYPE_CLOCK ? m : found;
    }
    // One pass (10 ms) ran before the heartbeat was taken.
    EXPECT_EQ(found, with_header(MULTI_TYPE_CLOCK, 0, false, {0x0E, 0x03, 0x02, 0x01, 0x17, 0x0C, 0x0B, 0x0A}));
}

TEST_F(multi_wire_golden_test, ping_and_pong)
{
    multi_test::sent_datagrams().clear();
    lan_send_ping(false);
    const bytes ping = {0, 0, 0xFF, 0xFF, MULTI_TYPE_PING, 5, 0, 0x0D, 0, 0, 0, 0x00};
    ASSERT_EQ(multi_test::sent_datagrams().size(), 2u);
    EXPECT_EQ(multi_test::sent_datagrams()[0].data, ping);
    EXPECT_EQ(multi_test::sent_datagrams()[1].data, ping);
    EXPECT_EQ(multi_test::sent_datagrams()[0].to.ipv4, MULTI_BROADCAST_IPV4);
    EXPECT_EQ(multi_test::sent_datagrams()[0].to.port, MULTI_DEFAULT_PORT);
    session->description.handle_word = 7;
    multi_packet p;
    ASSERT_TRUE(lan_write_pong(&p, session));
    const bytes body = concat({{0x0D, 0, 0, 0, 0x00},
                               NAME_AL,
                               {0x01, 0, 0, 0x7F, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0},
                               EMPTY_IDS,
                               LOCAL_ADDRESS,
                               {0, 1, 0x00, 2, 0x02}});
    EXPECT_EQ(multi_test::message_bytes(&p), with_header(MULTI_TYPE_PONG, 0, false, body));
}

TEST_F(multi_wire_golden_test, ident_description_and_settings)
{
    fake_online_sdk sdk;
    online_sdk_set(&sdk);
    multi_session_description d;
    d.host_product_user_id = sdk.product("P1");
    d.address_word = 0x0A000002;
    d.handle_word = 0x0102030405060708ull;
    std::memcpy(d.session_id, "S1", 3);
    d.host_ids.account_id = sdk.account("A");
    d.host_ids.product_user_id = sdk.product("P1");
    d.host_address = multi_address_udp(0x0A000002, 4200);
    d.host_index = 0;
    d.settings.permission = 3;
    d.settings.game_mode = 1;
    d.settings.closed = 1;
    d.settings.max_members = 2;
    d.settings.flags = 0x52;
    multi_packet p;
    ASSERT_TRUE(multi_packet_begin(&p, multi_test::TYPE_UNRELIABLE));
    multi_session_description_write(&p, &d);
    const bytes body = {0x02, 0, 0, 0x0A, 'P', '1', 0, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 'S', '1',
                        0,                                                  // ident
                        'A', 0, 'P', '1', 0,                                // host ids
                        0, 0, 0, 0, 0x02, 0, 0, 0x0A, 0xFF, 0x68, 0x10, 0,  // host address
                        0,                                                  // host index
                        // Permission 3; bit byte: mode 1, closed, flags 0-4 (bits 1 and 4);
                        // max members 2; bit byte: flags 5-7 (bit 6).
                        0x03, 0x95, 0x02, 0x02};
    const bytes written = multi_test::message_bytes(&p);
    EXPECT_EQ(written, with_header(multi_test::TYPE_UNRELIABLE, 0, false, body));
    multi_test::reader r(written);
    multi_session_description back;
    multi_session_description_read(&r.packet, &back);
    EXPECT_TRUE(multi_session_description_equal(&back, &d));
    EXPECT_STREQ(back.session_id, "S1");
    EXPECT_EQ(back.handle_word, d.handle_word);
    EXPECT_EQ(back.settings.permission, 3);
    EXPECT_EQ(back.settings.game_mode, 1);
    EXPECT_EQ(back.settings.flags, 0x52);
    // The ident alone is the first 18 bytes.
    ASSERT_TRUE(multi_packet_begin(&p, multi_test::TYPE_UNRELIABLE));
    multi_session_ident_write(&p, &d);
    EXPECT_EQ(multi_test::message_bytes(&p),
              with_header(multi_test::TYPE_UNRELIABLE, 0, false, bytes(body.begin(), body.begin() + 18)));
    // Permission and mode read back sign-extended; the synced system id is
    // not on the wire and stays as it was.
    const bytes negative = with_header(multi_test::TYPE_UNRELIABLE, 0, false, {0xFF, 0x03, 0x01, 0x00});
    multi_test::reader n(negative);
    multi_session_settings s;
    s.synced_system_id = 77;
    multi_session_settings_read(&n.packet, &s);
    EXPECT_EQ(s.permission, -1);
    EXPECT_EQ(s.game_mode, -1);
    EXPECT_EQ(s.max_members, 1);
    EXPECT_EQ(s.synced_system_id, 77);
    // A description cut short reads the rest as cleared.
    const bytes cut = with_header(multi_test::TYPE_UNRELIABLE, 0, false, bytes(body.begin(), body.begin() + 6));
    multi_test::reader c(cut);
    multi_session_description partial;
    multi_session_description_read(&c.packet, &partial);
    EXPECT_EQ(partial.address_word, 0x0A000002u);
    EXPECT_EQ(partial.handle_word, 0u);
    EXPECT_EQ(partial.session_id[0], 0);
    online_sdk_set(nullptr);
}

}  // namespace
