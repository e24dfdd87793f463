// One 1,000-byte datagram from one platform of the local online layer to
// another: framing, the endpoint check, queueing, the next packet's size
// and the receive. The comparator sends and receives the same bytes with
// plain UDP sockets on loopback.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_ratio.h"
#include "platform/online/online_sdk.h"
#include "platform/online/online_sdk_local.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t BYTES = 1000;
constexpr uint32_t LOOPBACK = 0x7F000001u;

struct done {
    bool called = false;
    online_result result = ONLINE_NOT_CONFIGURED;
    void* id = nullptr;
    online_continuance_token continuance = nullptr;
};

void on_login(online_result result, void* id, void* data)
{
    *static_cast<done*>(data) = {true, result, id, nullptr};
}

void on_connect(online_result result, online_product_user_id id, online_continuance_token token, void* data)
{
    *static_cast<done*>(data) = {true, result, id, token};
}

void wait(online_platform p, const done& d)
{
    for (int i = 0; i < 100 && !d.called; ++i) {
        online_sdk_local()->platform_tick(p);
    }
}

// A platform logged in with a developer login; its product user id.
online_product_user_id login(online_platform p, const char* name)
{
    online_sdk* const sdk = online_sdk_local();
    online_login_options o;
    o.id = name;
    o.token = "bench";
    o.credential_type = ONLINE_CREDENTIALS_DEVELOPER;
    done auth;
    sdk->auth_login(p, o, &auth, &on_login);
    wait(p, auth);
    online_auth_token* const token = sdk->auth_copy_user_auth_token(p, static_cast<online_account_id>(auth.id));
    if (token == nullptr) {
        return nullptr;
    }
    online_login_options c;
    c.credential_type = ONLINE_CREDENTIALS_ACCOUNT_TOKEN;
    c.token = token->access_token;
    done connect;
    sdk->connect_login(p, c, &connect, &on_connect);
    sdk->auth_token_release(token);
    wait(p, connect);
    if (connect.result == ONLINE_INVALID_USER) {
        done created;
        sdk->connect_create_user(p, connect.continuance, &created, &on_login);
        wait(p, created);
        return static_cast<online_product_user_id>(created.id);
    }
    return static_cast<online_product_user_id>(connect.id);
}

struct world {
    std::string folder;
    online_platform a = nullptr;
    online_platform b = nullptr;
    online_product_user_id a_id = nullptr;
    online_product_user_id b_id = nullptr;
    online_p2p_socket_id socket;
    uint8_t payload[BYTES] = {};

    world()
    {
        char pattern[] = "/tmp/skyline-online-bench-XXXXXX";
        folder = mkdtemp(pattern) != nullptr ? pattern : "";
        online_local_settings settings;
        settings.folder = folder.c_str();
        online_local_settings_set(settings);
        online_sdk* const sdk = online_sdk_local();
        a = sdk->platform_create(online_platform_options{});
        b = sdk->platform_create(online_platform_options{});
        a_id = login(a, "bench_a");
        b_id = login(b, "bench_b");
        std::memcpy(socket.name, "CHAT", 5);
        sdk->p2p_accept_connection(b, b_id, a_id, &socket);
        for (uint32_t i = 0; i < BYTES; ++i) {
            payload[i] = static_cast<uint8_t>(i * 7);
        }
    }
    ~world()
    {
        online_sdk_local()->platform_release(a);
        online_sdk_local()->platform_release(b);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void bm_local_layer(benchmark::State& state)
{
    world w;
    online_sdk* const sdk = online_sdk_local();
    if (w.a_id == nullptr || w.b_id == nullptr) {
        state.SkipWithError("the platforms did not log in");
        return;
    }
    online_p2p_send_options o;
    o.local_user = w.a_id;
    o.remote_user = w.b_id;
    o.socket = &w.socket;
    o.length = BYTES;
    o.data = w.payload;
    o.allow_delayed_delivery = true;
    uint8_t in[ONLINE_LOCAL_PAYLOAD_MAX];
    for (auto _ : state) {
        sdk->p2p_send_packet(w.a, o);
        uint32_t size = 0;
        while (sdk->p2p_get_next_packet_size(w.b, w.b_id, &size) != ONLINE_SUCCESS) {
        }
        online_product_user_id peer = nullptr;
        uint32_t bytes = 0;
        sdk->p2p_receive_packet(w.b, w.b_id, sizeof(in), in, &peer, &bytes);
        benchmark::DoNotOptimize(bytes);
    }
}

void bm_plain_udp(benchmark::State& state)
{
    os_udp_socket* const from = os_udp_open_address(LOOPBACK, 0, 1u << 20);
    os_udp_socket* const to = os_udp_open_address(LOOPBACK, 0, 1u << 20);
    uint8_t payload[BYTES] = {};
    uint8_t in[2048];
    const uint16_t port = os_udp_local_port(to);
    for (auto _ : state) {
        os_udp_send(from, LOOPBACK, port, payload, BYTES);
        uint32_t ipv4 = 0;
        uint16_t from_port = 0;
        while (os_udp_receive(to, in, sizeof(in), &ipv4, &from_port) <= 0) {
        }
        benchmark::DoNotOptimize(in[0]);
    }
    os_udp_close(from);
    os_udp_close(to);
}

BENCHMARK(bm_local_layer);
BENCHMARK(bm_plain_udp);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ntime per 1,000-byte datagram, local online layer / plain UDP (target 1.5 or less):\n");
    print_time_ratio(reporter, "%-40s %8.3f\n", "local layer vs os_udp_send+receive", "bm_local_layer", "bm_plain_udp");
    benchmark::Shutdown();
    return 0;
}
