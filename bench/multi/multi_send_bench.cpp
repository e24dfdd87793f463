// The send step for two busy connections: the budget shared, the
// acknowledgement replies and acknowledgements of what came in, the
// datagram assembled from the queued messages and handed to the UDP
// socket, the bandwidth history advanced. The comparator hands the same
// datagram bytes to a UDP socket with plain os_udp_send, in the same
// process: what any sender pays.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "game/multi/multi_core/multi_clock.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_send.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/multi_transport.h"
#include "lib/jolib/util/time/clocks.h"
#include "platform/os/os.h"

namespace {

constexpr uint8_t TYPE_STATE = 100;  // unreliable, like a replication update
constexpr uint32_t LOOPBACK = 0x7F000001;

uint32_t g_now = 1000;

uint32_t fake_clock()
{
    return g_now;
}

void handler(multi_packet*, multi_sender*) {}

std::vector<std::vector<uint8_t>> g_captured;

bool capture(const multi_address* to, const uint8_t* bytes, uint32_t length, void*)
{
    g_captured.emplace_back(bytes, bytes + length);
    return transport_send_raw(to, bytes, length);
}

struct world {
    multi_session session;
    multi_connection* peers[2] = {};
    os_udp_socket* sink = nullptr;
    uint16_t sink_port = 0;
    uint16_t received_seq = 1;
    uint16_t received_block = 0;

    world()
    {
        multi_clock_set(&fake_clock);
        multi_packet_table_clear();
        multi_core_register_packets();
        multi_packet_register(TYPE_STATE, "b_state", nullptr, handler, MULTI_DIR_BOTH, 0, MULTI_NO_STREAM);
        multi_connections_init_pools();
        transport_init_any_port(nullptr);
        sink = os_udp_open(0, 0);
        sink_port = os_udp_local_port(sink);
        session.state = MULTI_SESSION_STARTED;
        session.target_state = MULTI_SESSION_STARTED;
        const multi_address to = multi_address_udp(LOOPBACK, sink_port);
        for (uint8_t i = 0; i < 2; ++i) {
            peers[i] = multi_connection_create(&to, i, &session, nullptr, false);
            peers[i]->state = MULTI_STATE_LIVE;
            multi_session_ring_add(&session, peers[i]);
        }
        multi_set_upload_bandwidth(110592);
    }

    // What a busy pass leaves to send: four state messages of 40 bytes per
    // peer, and datagrams and reliable blocks received to acknowledge.
    void load()
    {
        for (multi_connection* c : peers) {
            for (uint32_t m = 0; m < 4; ++m) {
                multi_packet p;
                multi_packet_begin(&p, TYPE_STATE);
                bitstream_skip_write_bytes(&p.stream, 37);
                std::memset(p.storage + 3, 0x5A, 37);
                multi_connection_queue_unreliable(c, &p);
            }
            multi_connection_note_datagram(c, received_seq);
            multi_connection_note_block(c, received_block);
        }
        ++received_seq;
        received_block = static_cast<uint16_t>((received_block + 1) % 0xFFFF);
    }

    // One send step with both peers due.
    void send_step()
    {
        g_now += 100;
        clocks_advance(100.0f);
        load();
        multi_send_pass();
    }
};

world& the_world()
{
    static world* w = new world;
    return *w;
}

void bm_send_step(benchmark::State& state)
{
    world& w = the_world();
    for (auto _ : state) {
        w.send_step();
    }
    state.counters["datagrams"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 2, benchmark::Counter::kIsRate);
}

void bm_plain_send(benchmark::State& state)
{
    world& w = the_world();
    g_captured.clear();
    transport_set_impairment(&capture, nullptr);
    w.send_step();
    transport_set_impairment(nullptr, nullptr);
    if (g_captured.size() != 2) {
        state.SkipWithError("the send step did not send two datagrams");
        return;
    }
    os_udp_socket* const socket = os_udp_open(0, 0);
    for (auto _ : state) {
        for (const std::vector<uint8_t>& d : g_captured) {
            benchmark::DoNotOptimize(
                os_udp_send(socket, LOOPBACK, w.sink_port, d.data(), static_cast<uint32_t>(d.size())));
        }
    }
    os_udp_close(socket);
    state.counters["datagrams"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 2, benchmark::Counter::kIsRate);
}

BENCHMARK(bm_send_step);
BENCHMARK(bm_plain_send);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ntime per two datagrams, send step / plain UDP send of the same bytes (target 2 or less):\n");
    print_time_ratio(reporter, "%-40s %8.3f\n", "send step vs os_udp_send", "bm_send_step", "bm_plain_send");
    benchmark::Shutdown();
    return 0;
}
