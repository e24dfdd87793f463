#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/multi/multi_core/multi_member.h"
#include "game/multi/multi_core/multi_rate_control.h"
#include "game/multi/multi_core/multi_send.h"
#include "multi_session_support.h"

namespace {

using multi_test::bytes;

TEST(multi_share, the_budget_gives_10_to_30_datagrams_a_second)
{
    struct row {
        uint32_t bytes_per_second;
        int32_t per_second;
        int32_t interval;
        int32_t payload;
    };
    const row rows[] = {
        {0, 10, 100, 1033},                            // below a header's worth: the largest payload
        {5490, 10, 100, 521},                          // 549 bytes a datagram at the floor
        {10980, 20, 50, 521},   {16470, 30, 33, 521},  // the ceiling
        {100000, 30, 33, 1033},                        // payloads are cut to 1,033
    };
    for (const row& r : rows) {
        const multi_share s = multi_share_from_budget(r.bytes_per_second);
        EXPECT_EQ(s.datagrams_per_second, r.per_second) << r.bytes_per_second;
        EXPECT_EQ(s.interval_ms, r.interval) << r.bytes_per_second;
        EXPECT_EQ(s.payload_bytes, r.payload) << r.bytes_per_second;
    }
}

// This machine hosts a session with one remote member.
class multi_send_pass_test : public multi_test::session_fixture {
protected:
    void SetUp() override
    {
        session_fixture::SetUp();
        session = host_session();
        remote = add_member(session, 1, 5001);
    }

    multi_session* session = nullptr;
    multi_connection* remote = nullptr;
};

TEST_F(multi_send_pass_test, shares_follow_the_wanted_rates)
{
    multi_set_upload_bandwidth(57344);  // 7,168 bytes a second
    remote->wanted_rate = MULTI_RATE_NO_LIMIT;
    multi_share_bandwidth();
    const multi_share all = multi_share_from_budget(7168);
    EXPECT_EQ(remote->datagrams_per_second, all.datagrams_per_second);
    EXPECT_EQ(remote->payload_bytes, all.payload_bytes);
    // A member that asked for less gets what it asked for.
    remote->wanted_rate = 2000;
    multi_share_bandwidth();
    EXPECT_EQ(remote->datagrams_per_second, 10);
    EXPECT_EQ(remote->payload_bytes, 172);
    // A connection of another session (one still joining) is kept at 2 a
    // second, 500 ms apart.
    multi_session other;
    multi_session_ring_remove(session, remote);
    remote->session = &other;
    multi_share_bandwidth();
    EXPECT_EQ(remote->datagrams_per_second, 2);
    EXPECT_EQ(remote->send_interval, 500);
    remote->session = session;
    multi_session_ring_add(session, remote);
}

TEST_F(multi_send_pass_test, a_late_timer_is_set_again_from_when_it_fired)
{
    multi_send_pass();  // the first datagram; the timer runs from here
    ASSERT_TRUE(timestamp_valid(remote->send_timer));
    const int32_t interval = remote->send_interval;
    multi_test::fake_now() += static_cast<uint32_t>(timestamp_realtime_time_left(remote->send_timer)) + 30;
    multi_send_pass();
    EXPECT_EQ(timestamp_realtime_time_left(remote->send_timer), interval - 30);
    // Later than a whole interval: due again at once.
    multi_test::fake_now() += static_cast<uint32_t>(2 * interval);
    multi_send_pass();
    EXPECT_EQ(timestamp_realtime_time_left(remote->send_timer), 0);
}

TEST_F(multi_send_pass_test, every_queueing_path_checks_the_same_rules)
{
    constexpr uint8_t TYPE_TO_CLIENT = 110;
    constexpr uint8_t TYPE_TO_HOST = 111;
    multi_packet_register(TYPE_TO_CLIENT, "t_to_client", nullptr, multi_test::record_handler, MULTI_DIR_HOST_TO_CLIENT,
                          5, MULTI_NO_STREAM);
    multi_packet_register(TYPE_TO_HOST, "t_to_host", nullptr, multi_test::record_handler, MULTI_DIR_CLIENT_TO_HOST, 0,
                          MULTI_NO_STREAM);
    uint8_t big[600] = {};
    struct row {
        const char* what;
        uint8_t type;
        uint32_t body;  // bytes after the header
        multi_connection* to;
        uint32_t state;
        bool queued;
    };
    const row rows[] = {
        {"reliable to the member", multi_test::TYPE_RELIABLE, 4, remote, MULTI_STATE_LIVE, true},
        {"to this machine's own member", multi_test::TYPE_RELIABLE, 4, nullptr, MULTI_STATE_LIVE, false},
        {"an ended member", multi_test::TYPE_RELIABLE, 4, remote, MULTI_STATE_IDLE, false},
        {"a member being set up", multi_test::TYPE_RELIABLE, 4, remote, MULTI_STATE_PENDING, true},
        {"host to client from the host", TYPE_TO_CLIENT, 4, remote, MULTI_STATE_LIVE, true},
        {"client to host from the host", TYPE_TO_HOST, 4, remote, MULTI_STATE_LIVE, false},
        {"ordered, 384 bytes", multi_test::TYPE_ORDERED, 379, remote, MULTI_STATE_LIVE, true},
        {"ordered, longer than 384 bytes", multi_test::TYPE_ORDERED, 380, remote, MULTI_STATE_LIVE, false},
        {"reliable, longer than 511 bytes", multi_test::TYPE_RELIABLE, 509, remote, MULTI_STATE_LIVE, false},
    };
    for (const row& r : rows) {
        multi_connection* const to = r.to != nullptr ? r.to : session->local;
        to->state = r.state;
        const uint16_t sequence = remote->next_stream_seq[3];
        multi_packet p;
        ASSERT_TRUE(multi_packet_begin_external(&p, r.type, big, sizeof(big)));
        bitstream_skip_write_bytes(&p.stream, r.body);
        const bool reliable = (p.type->flags & MULTI_FLAG_RELIABLE) != 0;
        const bool queued = reliable ? multi_connection_queue_reliable(to, &p, nullptr, nullptr)
                                     : multi_connection_queue_unreliable(to, &p);
        EXPECT_EQ(queued, r.queued) << r.what;
        EXPECT_EQ(multi_test::take_queued(to).size(), r.queued ? 1u : 0u) << r.what;
        // A message that was not queued takes no place in its stream.
        if (r.type == multi_test::TYPE_ORDERED) {
            EXPECT_EQ(remote->next_stream_seq[3], sequence + (r.queued ? 1 : 0)) << r.what;
        }
        to->state = MULTI_STATE_LIVE;
    }
}

TEST_F(multi_send_pass_test, outside_a_connection_only_messages_below_508_bytes_go)
{
    const multi_address to = multi_address_udp(multi_test::LOCAL_IPV4, 7000);
    uint8_t buffer[600] = {};
    for (const uint32_t size : {507u, 508u}) {
        multi_packet p;
        ASSERT_TRUE(multi_packet_begin_external(&p, multi_test::TYPE_UNRELIABLE, buffer, sizeof(buffer)));
        bitstream_skip_write_bytes(&p.stream, size - 3);
        multi_test::sent_datagrams().clear();
        EXPECT_EQ(multi_send_unconnected(&to, &p), size < 508) << size;
        EXPECT_EQ(multi_test::sent_datagrams().size(), size < 508 ? 1u : 0u) << size;
        EXPECT_EQ(multi_send_broadcast(&p), size < 508) << size;
    }
}

TEST_F(multi_send_pass_test, averaged_loss_without_a_counted_peer_is_0)
{
    // Within its warm-up the member is not counted: nothing to average.
    const float loss = multi_average_packet_loss();
    EXPECT_FALSE(std::isnan(loss));
    EXPECT_EQ(loss, 0.0f);
}

TEST_F(multi_send_pass_test, liveness_by_silence)
{
    struct row {
        uint32_t state;
        uint32_t silent_ms;
        bool alive;
        uint32_t state_after;
    };
    const row rows[] = {
        {MULTI_STATE_LIVE, 5000, true, MULTI_STATE_LIVE},
        {MULTI_STATE_LIVE, 7000, false, MULTI_STATE_LIVE},  // silent, keeps its state
        {MULTI_STATE_LIVE, 10000, false, MULTI_STATE_LIVE},
        {MULTI_STATE_LIVE, 10001, false, MULTI_STATE_TIMED_OUT},
        {MULTI_STATE_PENDING, 60000, true, MULTI_STATE_PENDING},  // being set up
        {MULTI_STATE_IDLE, 0, false, MULTI_STATE_IDLE},
    };
    for (const row& r : rows) {
        remote->state = r.state;
        remote->last_receive_time = multi_test::fake_clock() - r.silent_ms;
        EXPECT_EQ(multi_connection_check_alive(remote), r.alive) << r.silent_ms;
        EXPECT_EQ(remote->state, r.state_after) << r.silent_ms;
    }
}

TEST_F(multi_send_pass_test, loss_ratio_needs_20_old_records)
{
    const uint32_t now = multi_test::fake_clock();
    const auto fill = [&](uint32_t records, uint32_t unacknowledged) {
        remote->current_send_record = records;
        for (uint32_t i = 0; i <= records; ++i) {
            remote->send_records[i] = {static_cast<uint16_t>(i), now - 2000,
                                       i >= unacknowledged ? uint8_t{1} : uint8_t{0}, 0, 100};
        }
    };
    fill(19, 4);
    EXPECT_EQ(multi_connection_loss_ratio(remote), 0.0f);
    fill(20, 4);
    EXPECT_FLOAT_EQ(multi_connection_loss_ratio(remote), 0.2f);
    // Records younger than a second do not count yet.
    remote->send_records[0].time_sent = now - 500;
    EXPECT_EQ(multi_connection_loss_ratio(remote), 0.0f);
}

TEST(multi_link_flags, a_member_well_above_the_average_is_flagged)
{
    struct row {
        float ratio0;
        float ratio1;
        uint16_t flags;
    };
    const row rows[] = {
        {0.10f, 0.02f, 0},  // average 0.06: not 0.05 above it
        {0.20f, 0.02f, 1},  // average 0.11: 0.20 is, and above 0.15
        {0.16f, 0.16f, 3},  // above 0.15 whatever the average
    };
    const bool noted[2] = {true, true};
    for (const row& r : rows) {
        const float ratio[2] = {r.ratio0, r.ratio1};
        EXPECT_EQ(multi_link_flags(ratio, noted), r.flags) << r.ratio0 << " " << r.ratio1;
    }
    const float one[2] = {0.2f, 0.0f};
    const bool only_first[2] = {true, false};
    EXPECT_EQ(multi_link_flags(one, only_first), 1);
}

TEST_F(multi_send_pass_test, the_median_of_ten_delay_samples)
{
    for (int32_t ms = 10; ms <= 100; ms += 10) {
        multi_connection_add_rtt_sample(remote, ms);
    }
    multi_connection_update_median(remote);
    EXPECT_EQ(multi_connection_median_rtt(remote), 55);
    // The ring keeps the last ten.
    multi_connection_add_rtt_sample(remote, 1000);
    multi_connection_update_median(remote);
    EXPECT_EQ(multi_connection_median_rtt(remote), 65);
}

TEST_F(multi_send_pass_test, the_controller_steps_down_on_loss_and_climbs_when_clean)
{
    for (uint32_t step = 0; step < MULTI_RATE_STEPS; ++step) {
        multi_rate_set_score(step, 0);
    }
    multi_rate_set_step(5);
    EXPECT_FLOAT_EQ(multi_rate_loss_scale(), 0.8125f);
    // Loss 0.1 is above 0.05 x 0.8125: at most step 3, score[6] -= 5 + 2.
    uint32_t rate = multi_rate_controller(0.1f, 0, (5 + 14) * 4096);
    EXPECT_LE(multi_rate_step(), 3u);
    EXPECT_EQ(rate, (multi_rate_step() + 14) * 4096);
    EXPECT_EQ(multi_rate_score(6), -7);
    EXPECT_EQ(session->local->trend, 2);
    // Clean, with the traffic at 90% of the rate and the upper scores 0:
    // up by 3 once the climb wait has passed, then nothing for 4 s.
    for (uint32_t step = 0; step < MULTI_RATE_STEPS; ++step) {
        multi_rate_set_score(step, 0);
    }
    multi_rate_set_step(5);
    multi_test::fake_now() += 6000;
    rate = multi_rate_controller(0.0f, (19 * 4096) * 9 / 10, 19 * 4096);
    EXPECT_EQ(multi_rate_step(), 8u);
    EXPECT_EQ(rate, 22u * 4096);
    EXPECT_EQ(session->local->trend, 1);
    multi_test::fake_now() += 3990;
    multi_rate_controller(0.0f, 22 * 4096, 22 * 4096);
    EXPECT_EQ(multi_rate_step(), 8u);
    multi_test::fake_now() += 10;
    multi_rate_controller(0.0f, 22 * 4096, 22 * 4096);
    EXPECT_EQ(multi_rate_step(), 11u);
    // Light traffic does not climb.
    multi_test::fake_now() += 4000;
    multi_rate_controller(0.0f, 1000, 25 * 4096);
    EXPECT_EQ(multi_rate_step(), 11u);
}

TEST(multi_rate_budget, the_ladder_step_of_a_budget)
{
    struct row {
        uint32_t budget;
        uint32_t step;
    };
    const row rows[] = {{57344, 0}, {61439, 0}, {61440, 1}, {110592, 13}, {120000, 13}, {1000, 0}};
    for (const row& r : rows) {
        multi_set_local_budget(r.budget);
        EXPECT_EQ(multi_rate_step(), r.step) << r.budget;
        EXPECT_EQ(multi_upload_bytes(), r.budget / 8) << r.budget;
    }
    multi_set_local_budget(57344);
}

}  // namespace
