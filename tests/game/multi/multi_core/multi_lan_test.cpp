#include "game/multi/multi_core/multi_lan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/gamewide/game_state.h"
#include "game/multi/multi_game/coop_session.h"
#include "multi_session_support.h"

namespace {

using multi_test::bytes;

const multi_address lan_stranger = multi_address_udp(0x0A000005, 4200);

// A pong of a LAN session whose host listens on `port`, carrying `name`.
bytes pong(const char16_t* name, uint16_t port, uint8_t zero_bits = 0)
{
    multi_session_description d;
    d.address_word = 0x0A000005;
    d.host_address = multi_address_udp(0x0A000005, port);
    d.settings = multi_test::lan_settings();
    multi_packet p;
    EXPECT_TRUE(multi_packet_begin(&p, MULTI_TYPE_PONG));
    const uint32_t version = MULTI_PROTOCOL_VERSION;
    const uint8_t reply = 0;
    bitstream_write_bytes(&p.stream, &version, 4);
    bitstream_write_bits(&p.stream, &zero_bits, 7);
    bitstream_write_bits(&p.stream, &reply, 1);
    multi_write_wstring(&p, name);
    multi_session_description_write(&p, &d);
    return multi_test::message_bytes(&p);
}

void receive(const bytes& m, multi_connection* from = nullptr)
{
    multi_test::reader r(m);
    multi_sender sender{from != nullptr ? &from->address : &lan_stranger, from};
    multi_packet_type_get(m[0])->handler(&r.packet, &sender);
}

class multi_lan_test : public multi_test::core_fixture {
protected:
    void SetUp() override
    {
        core_fixture::SetUp();
        memory_create_core_pools();
        multi_test::sent_datagrams().clear();
        transport_set_impairment(&multi_test::capture_datagram, nullptr);
        multi_set_local_ipv4(multi_test::LOCAL_IPV4);
        multi_test::pass_time(10);
        game_state_reset();
        game_state_register(GAME_STATE_TITLE, game_state_callbacks{}, false);
        game_state_register(GAME_STATE_IN_GAME, game_state_callbacks{}, false);
        game_state_push(GAME_STATE_TITLE);
        game_state_process(0);
    }
    void TearDown() override
    {
        findserver_stop();
        multi_core_stop();
        game_state_reset();
        multi_set_local_ipv4(0);
        transport_set_impairment(nullptr, nullptr);
        core_fixture::TearDown();
    }

    static void passes(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i) {
            multi_test::pass_time(10);
            findserver_update();
        }
    }
};

TEST_F(multi_lan_test, an_answering_session_keeps_its_entry_and_number)
{
    findserver_start();
    receive(pong(u"first", 5000));
    receive(pong(u"second", 5001));
    ASSERT_EQ(findserver_count(), 2);
    EXPECT_EQ(findserver_entry_at(1)->number, 1u);
    passes(900);  // 9 s
    receive(pong(u"renamed", 5000));
    EXPECT_EQ(findserver_count(), 2);
    passes(200);  // 11 s: the second has expired, the first answered in time
    ASSERT_EQ(findserver_count(), 1);
    const findserver_entry* const e = findserver_entry_at(0);
    EXPECT_EQ(e->number, 0u);
    EXPECT_EQ(std::memcmp(e->host_name, u"first", 12), 0);  // the name is not refreshed
    EXPECT_EQ(std::memcmp(e->type_text, u"#Multiplayer", 26), 0);
    // A long host name is kept to its first 127 characters.
    std::u16string long_name(200, u'n');
    receive(pong(long_name.c_str(), 5002));
    ASSERT_EQ(findserver_count(), 2);
    EXPECT_EQ(std::u16string(findserver_entry_at(1)->host_name), long_name.substr(0, 127));
    // Joining by number hands the description to the co-op layer.
    EXPECT_FALSE(findserver_join(7));
    EXPECT_TRUE(findserver_join(0x100));  // the number's low byte
    multi_session_description taken;
    ASSERT_TRUE(coop_take_pending_join(&taken));
    EXPECT_EQ(taken.host_address.port, 5000);
}

TEST_F(multi_lan_test, a_65th_session_waits_for_an_expiry)
{
    findserver_start();
    for (uint16_t i = 0; i < 64; ++i) {
        receive(pong(u"host", static_cast<uint16_t>(5000 + i)));
    }
    EXPECT_EQ(findserver_count(), 64);
    receive(pong(u"late", 6000));
    EXPECT_EQ(findserver_count(), 64);
    passes(1001);
    EXPECT_EQ(findserver_count(), 0);
    receive(pong(u"late", 6000));
    ASSERT_EQ(findserver_count(), 1);
    EXPECT_EQ(findserver_entry_at(0)->number, 64u);
}

TEST_F(multi_lan_test, pongs_count_only_on_the_title_screen_and_when_well_formed)
{
    findserver_start();
    game_state_push(GAME_STATE_IN_GAME);
    game_state_process(0);
    receive(pong(u"host", 5000));
    EXPECT_EQ(findserver_count(), 0);
    game_state_pop();
    game_state_process(0);
    receive(pong(u"host", 5000, 0x10));  // the 7 bits must be 0
    bytes short_pong = pong(u"host", 5000);
    short_pong.resize(7);
    short_pong[1] = 4;
    receive(short_pong);
    EXPECT_EQ(findserver_count(), 0);
    // Found sessions are listed only while the browser has its pool.
    findserver_stop();
    multi_core_start();
    receive(pong(u"host", 5000));
    EXPECT_EQ(findserver_count(), 0);
}

TEST_F(multi_lan_test, stopping_a_browser_that_never_started_leaves_the_core_running)
{
    multi_core_start();
    findserver_stop();
    EXPECT_TRUE(multi_core_running());
    findserver_start();
    findserver_stop();
    EXPECT_FALSE(multi_core_running());
}

TEST_F(multi_lan_test, a_hosted_lan_session_answers_pings_at_most_every_100_ms)
{
    multi_core_start();
    multi_session* const s = multi_session_create();
    multi_session_set_listening(s);
    const multi_session_settings settings = multi_test::lan_settings();
    ASSERT_EQ(multi_session_host(s, &settings), MULTI_DONE);
    multi_packet p;
    ASSERT_TRUE(multi_packet_begin(&p, MULTI_TYPE_PING));
    const uint32_t version = MULTI_PROTOCOL_VERSION;
    const uint8_t zero = 0;
    bitstream_write_bytes(&p.stream, &version, 4);
    bitstream_write_bits(&p.stream, &zero, 8);
    const bytes ping = multi_test::message_bytes(&p);
    const auto pongs = [] {
        uint32_t n = 0;
        for (const bytes& m : multi_test::take_sent_messages()) {
            n += m[0] == MULTI_TYPE_PONG ? 1 : 0;
        }
        return n;
    };
    receive(ping);
    receive(ping);
    EXPECT_EQ(pongs(), 1u);
    multi_test::pass_time(10);
    receive(ping);
    EXPECT_EQ(pongs(), 0u);
    multi_test::fake_now() += 100;
    receive(ping);
    EXPECT_EQ(pongs(), 1u);
    // Not from a member, and not for a session that is closed or invitation
    // only.
    multi_test::fake_now() += 100;
    receive(ping, s->local);
    s->description.settings.permission = MULTI_PERMISSION_INVITE_ONLY;
    receive(ping);
    EXPECT_EQ(pongs(), 0u);
}

}  // namespace
