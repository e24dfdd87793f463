// The send pass and the rate controller over 60 s of virtual time on the
// real UDP transport: a hosted session whose one member is this machine's
// own socket, so that every datagram, acknowledgement and loss measurement
// makes the round trip, under a link that drops 10% of the datagrams for a
// while in the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "coop_node/lossy_link.h"
#include "game/multi/multi_core/multi_link.h"
#include "game/multi/multi_core/multi_rate_control.h"
#include "game/multi/multi_core/multi_receive.h"
#include "multi_session_support.h"
#include "platform/os/os.h"

namespace {

using multi_test::bytes;

constexpr uint32_t PASSES = 6000;       // 60 s
constexpr uint32_t LOSSY_FROM = 3000;   // 30 s
constexpr uint32_t LOSSY_UNTIL = 4500;  // 45 s

struct watch {
    lossy_link link;
    uint32_t datagrams_this_second = 0;
    uint32_t filler_outside_probe = 0;
    uint32_t filler = 0;
};
watch g_watch;

bool impair(const multi_address* to, const uint8_t* data, uint32_t length, void*)
{
    const std::vector<bytes> messages = multi_test::messages_in(bytes(data, data + length));
    for (const bytes& m : messages) {
        if (m[0] == MULTI_TYPE_BULLTACO) {
            ++g_watch.filler;
            g_watch.filler_outside_probe += multi_bandwidth_probing() ? 0 : 1;
        }
    }
    ++g_watch.datagrams_this_second;
    lossy_link_take(g_watch.link, to, data, length, multi_test::fake_clock());
    return true;
}

class multi_bandwidth_test : public multi_test::session_fixture {};

TEST_F(multi_bandwidth_test, budget_rate_probe_and_controller_over_60_s)
{
    g_watch = watch{};
    g_watch.link.config = {0, 0, 0, 0};
    g_watch.link.random.seed(7);
    multi_core_stop();
    ASSERT_TRUE(transport_init_any_port(nullptr));
    ASSERT_TRUE(multi_thread_start());
    transport_set_impairment(&impair, nullptr);
    multi_core_start();
    // This machine's own member must not take the address the datagrams
    // come back from, which is the member's.
    multi_set_local_ipv4(0x7F000002);
    multi_session* const s = host_session();
    multi_connection* const member = add_member(s, 1, transport_local_port());
    multi_set_local_budget(MULTI_RATE_FLOOR_BPS);
    multi_set_in_game(true);

    std::vector<uint32_t> per_second;
    std::vector<uint32_t> steps;
    int64_t worst_overshoot = INT64_MIN;
    int32_t rate_low = INT32_MAX;
    int32_t rate_high = INT32_MIN;
    uint32_t expected = transport_udp_datagrams_received();
    for (uint32_t pass = 1; pass <= PASSES; ++pass) {
        g_watch.link.config.drop_percent = pass > LOSSY_FROM && pass <= LOSSY_UNTIL ? 10 : 0;
        // Wait (bounded) for what the last pass handed to the socket.
        const uint64_t start = os_perf_counter();
        while (static_cast<int32_t>(transport_udp_datagrams_received() - expected) < 0 &&
               os_perf_counter() - start < 5 * os_perf_frequency()) {
            os_sleep_ms(0);
        }
        multi_test::pass_time(10);
        multi_process();
        expected += lossy_link_release_due(g_watch.link, multi_test::fake_clock());
        // Bits of the member's last window of datagrams against its budget.
        const multi_bandwidth_history& h = member->bandwidth;
        int64_t bits = 0;
        for (uint32_t i = 0; i < h.window; ++i) {
            bits += h.slots[(h.current + 30 - i) % 30];
        }
        worst_overshoot = std::max<int64_t>(worst_overshoot, bits - int64_t{h.budget});
        rate_low = std::min(rate_low, member->datagrams_per_second);
        rate_high = std::max(rate_high, member->datagrams_per_second);
        if (pass % 100 == 0) {
            per_second.push_back(g_watch.datagrams_this_second);
            g_watch.datagrams_this_second = 0;
            steps.push_back(multi_rate_step());
        }
    }
    multi_thread_stop();
    transport_set_impairment(nullptr, nullptr);
    transport_shutdown();

    // Every window of datagrams stays within the member's budget.
    EXPECT_LE(worst_overshoot, 0);
    // The share gives 10 to 30 datagrams a second; fewer go out when a
    // datagram would carry nothing.
    EXPECT_GE(rate_low, 10);
    EXPECT_LE(rate_high, 30);
    for (size_t second = 0; second < per_second.size(); ++second) {
        EXPECT_LE(per_second[second], 31u) << "second " << second;
    }
    EXPECT_GT(g_watch.filler, 0u);
    EXPECT_EQ(g_watch.filler_outside_probe, 0u);
    // The step climbs on the clean link, falls under the loss and climbs
    // again once the link is clean.
    const uint32_t before_loss = steps[LOSSY_FROM / 100 - 1];
    const uint32_t lowest = *std::min_element(steps.begin() + LOSSY_FROM / 100, steps.begin() + LOSSY_UNTIL / 100);
    EXPECT_GT(before_loss, 0u);
    EXPECT_LT(lowest, before_loss);
    EXPECT_GT(steps.back(), lowest);
    std::string timeline;
    for (const uint32_t step : steps) {
        timeline += std::to_string(step) + " ";
    }
    RecordProperty("steps", timeline);
    std::printf("steps per second: %s\n", timeline.c_str());
    std::string rates;
    for (const uint32_t n : per_second) {
        rates += std::to_string(n) + " ";
    }
    std::printf("datagrams per second: %s\nworst window overshoot: %lld bits\n", rates.c_str(),
                static_cast<long long>(worst_overshoot));
}

}  // namespace
