// Two processes on 127.0.0.1, each with its own transport and port: this
// test starts a second copy of the test program as the peer. The parent
// sends reliable messages through a lossy link; the peer checks that each
// arrives once and the ordered ones in order, and reports by its exit code.
// The same runs over the local online layer's peer-to-peer carrier: both
// log in to one folder and address each other by product user id.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "coop_node/lossy_link.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_network.h"
#include "game/multi/multi_core/multi_online.h"
#include "game/multi/multi_core/multi_receive.h"
#include "game/multi/multi_core/multi_transport.h"
#include "multi_test_support.h"
#include "platform/online/online_local_support.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t TWO_PROCESS_MESSAGES = 10000;
constexpr auto LIMIT = std::chrono::seconds(90);

bool lossy(const multi_address* to, const uint8_t* raw_bytes, uint32_t length, void* user)
{
    lossy_link_take(*static_cast<lossy_link*>(user), to, raw_bytes, length, multi_test::fake_clock());
    return true;
}

// One endpoint: its own port, a connection to the other side's port.
class endpoint : public multi_test::core_fixture {
protected:
    // With `online_dir` the peer is the product user of the login `other`
    // in that folder, reached over the local online layer.
    void open(uint16_t own_port, uint16_t peer_port, uint32_t seed, const std::string& online_dir = {},
              const char* own_login = nullptr, const char* other_login = nullptr)
    {
        link.random.seed(seed);
        multi_set_udp_port(own_port);
        multi_address other = multi_address_udp(0x7F000001, peer_port);
        if (!online_dir.empty()) {
            online = true;
            online_local_settings settings;
            settings.folder = online_dir.c_str();
            online_local_settings_set(settings);
            online_sdk_set(online_sdk_local());
            *multi_online_state_get() = multi_online_state{};
            multi_online_set_credentials(own_login, "two-process", "developer");
        }
        multi_network_start();
        ASSERT_TRUE(transport_socket_open());
        if (online) {
            const auto started = std::chrono::steady_clock::now();
            std::string peer_text;
            while (std::chrono::steady_clock::now() - started < LIMIT &&
                   (peer_text.empty() || !multi_online_user_is_logged_in())) {
                multi_online_tick();
                peer_text = account_product(online_dir, other_login);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_TRUE(multi_online_user_is_logged_in());
            ASSERT_EQ(peer_text.size(), 32u);
            other = multi_address_online(online_sdk_get()->product_user_id_from_string(peer_text.c_str()));
        }
        transport_set_impairment(&lossy, &link);
        session.state = MULTI_SESSION_STARTED;
        session.target_state = MULTI_SESSION_STARTED;
        const multi_address none = multi_address_udp(0, 0);
        local = multi_connection_create(&none, 0, &session, nullptr, true);
        peer = multi_connection_create(&other, 1, &session, nullptr, false);
        local->state = MULTI_STATE_LIVE;
        peer->state = MULTI_STATE_LIVE;
        session.local = local;
        session.host = local;
    }

    void close()
    {
        multi_network_stop();
        transport_set_impairment(nullptr, nullptr);
        multi_set_udp_port(MULTI_DEFAULT_PORT);
        if (online) {
            *multi_online_state_get() = multi_online_state{};
            online_sdk_set(nullptr);
            online_local_settings_set(online_local_settings{});
        }
    }

    // The product user id the folder's account record names ("" until the
    // account has one).
    static std::string account_product(const std::string& dir, const char* login)
    {
        char text[ONLINE_LOCAL_RECORD_MAX];
        const int64_t size = os_file_read_owned((dir + "/accounts/" + login).c_str(), text, sizeof(text));
        online_local_record record;
        if (size < 0 || !online_local_record_read(text, static_cast<size_t>(size), &record)) {
            return {};
        }
        const char* const id = online_local_record_get(record, "product_user_id");
        return id != nullptr ? id : "";
    }

    // One pass of the network loop; 10 ms of the fake clock.
    void pass()
    {
        multi_test::fake_now() += 10;
        if (online) {
            multi_online_tick();
        }
        lossy_link_release_due(link, multi_test::fake_clock());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        multi_receive_pump();
        multi_connection_send_ack_reply(peer, 50);
        multi_connection_send_acks(peer);
        multi_connection_send_datagram(peer, MULTI_DATAGRAM_MAX);
    }

    lossy_link link;
    bool online = false;
    multi_session session;
    multi_connection* local = nullptr;
    multi_connection* peer = nullptr;
};

uint16_t free_port()
{
    os_udp_socket* const s = os_udp_open(0, 0);
    const uint16_t port = os_udp_local_port(s);
    os_udp_close(s);
    return port;
}

class multi_two_process : public endpoint {
public:
    void run_parent(uint16_t own, uint16_t other, const std::string& online_dir, int* peer_status,
                    std::thread* peer_process);
};

// The peer side: runs only when started by the parent test below.
TEST_F(multi_two_process, peer_side)
{
    const char* const ports = std::getenv("SKYLINE_MULTI_PEER_PORTS");
    if (ports == nullptr) {
        GTEST_SKIP() << "started by multi_two_process.reliable_delivery_between_processes";
    }
    uint32_t own = 0;
    uint32_t other = 0;
    ASSERT_EQ(std::sscanf(ports, "%u:%u", &own, &other), 2);
    const char* const online_dir = std::getenv("SKYLINE_MULTI_PEER_ONLINE");
    if (online_dir != nullptr) {
        open(static_cast<uint16_t>(own), static_cast<uint16_t>(other), 77, online_dir, "peer", "parent");
    } else {
        open(static_cast<uint16_t>(own), static_cast<uint16_t>(other), 77);
    }
    std::vector<uint8_t> seen(TWO_PROCESS_MESSAGES, 0);
    uint32_t received = 0;
    uint32_t last_ordered = 0;
    bool in_order = true;
    uint32_t quiet_passes = 0;
    const auto started = std::chrono::steady_clock::now();
    // After the last message, keep acknowledging until the parent falls
    // silent (its blocks all freed), so that it can finish too.
    while (std::chrono::steady_clock::now() - started < LIMIT && quiet_passes < 300) {
        const uint32_t before = peer->last_receive_time;
        pass();
        for (const auto& e : multi_test::log()) {
            ASSERT_LT(e.value, TWO_PROCESS_MESSAGES);
            received += seen[e.value]++ == 0 ? 1 : 0;
            if (e.type == multi_test::TYPE_ORDERED) {
                in_order = in_order && (e.value == 0 || e.value == last_ordered + 3);
                last_ordered = e.value;
            }
        }
        multi_test::log().clear();
        quiet_passes = received == TWO_PROCESS_MESSAGES && peer->last_receive_time == before ? quiet_passes + 1 : 0;
    }
    close();
    uint32_t once = 0;
    for (const uint8_t count : seen) {
        once += count == 1 ? 1 : 0;
    }
    EXPECT_EQ(once, TWO_PROCESS_MESSAGES);
    EXPECT_TRUE(in_order);
    EXPECT_EQ(link.oversize, 0u);
}

// Sends 10,000 reliable messages of mixed sizes to a peer process, over UDP
// or (with a folder) over the local online layer.
void deliver_to_peer_process(multi_two_process* t, const std::string& online_dir)
{
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const uint16_t own = free_port();
    const uint16_t other = free_port();
    ASSERT_NE(own, other);
    const std::string online_env = online_dir.empty() ? "" : "SKYLINE_MULTI_PEER_ONLINE='" + online_dir + "' ";
    const std::string command = online_env + "SKYLINE_MULTI_PEER_PORTS=" + std::to_string(other) + ":" +
                                std::to_string(own) + " '" + self.string() +
                                "' --gtest_filter=multi_two_process.peer_side > /dev/null 2>&1";
    int peer_status = -1;
    std::thread peer_process([&] { peer_status = std::system(command.c_str()); });
    t->run_parent(own, other, online_dir, &peer_status, &peer_process);
    if (peer_process.joinable()) {
        peer_process.join();  // the parent stopped early
    }
}

TEST_F(multi_two_process, reliable_delivery_between_processes)
{
    deliver_to_peer_process(this, {});
}

TEST_F(multi_two_process, reliable_delivery_over_the_local_online_layer)
{
    online_local_test::temp_folder folder;
    deliver_to_peer_process(this, folder.path);
}

void multi_two_process::run_parent(uint16_t own, uint16_t other, const std::string& online_dir, int* peer_status_out,
                                   std::thread* peer_process)
{
    int& peer_status = *peer_status_out;
    if (online_dir.empty()) {
        open(own, other, 1234);
    } else {
        open(own, other, 1234, online_dir, "parent", "peer");
    }
    std::mt19937 sizes(5);
    std::uniform_int_distribution<uint32_t> padding(0, 300);
    uint32_t queued = 0;
    const auto started = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - started < LIMIT &&
           (queued < TWO_PROCESS_MESSAGES || peer->blocks_held != 0)) {
        while (queued < TWO_PROCESS_MESSAGES && peer->blocks_held < 16) {
            multi_packet p;
            const uint8_t type = queued % 3 == 0 ? multi_test::TYPE_ORDERED : multi_test::TYPE_RELIABLE;
            ASSERT_TRUE(multi_packet_begin(&p, type));
            bitstream_write_bytes(&p.stream, &queued, 4);
            const uint32_t pad = padding(sizes) % (p.stream.capacity - p.stream.write_byte_count - 4);
            std::memset(p.storage + p.stream.write_byte_count, 0x5A, pad);
            bitstream_skip_write_bytes(&p.stream, pad);
            ASSERT_TRUE(multi_connection_queue_reliable(peer, &p, nullptr, nullptr));
            ++queued;
        }
        pass();
    }
    const bool all_acknowledged = queued == TWO_PROCESS_MESSAGES && peer->blocks_held == 0;
    close();
    peer_process->join();
    EXPECT_TRUE(all_acknowledged);
    EXPECT_EQ(link.oversize, 0u);
    EXPECT_EQ(peer_status, 0) << "the peer process reported a fault";
}

}  // namespace
