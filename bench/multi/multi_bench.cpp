// Messages per second through the whole path of one datagram: build the
// messages, queue them (reliable ones into blocks), assemble the datagram,
// then validate, parse and dispatch it; acknowledgements free the blocks in
// the next round. The comparator copies the same datagram bytes with one
// memcpy: the limit no protocol can beat. One connection sends to itself.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "game/multi/multi_core/multi_clock.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_receive.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/multi_transport.h"

namespace {

constexpr uint8_t TYPE_STATE = 100;    // unreliable, like a replication update
constexpr uint8_t TYPE_EVENT = 101;    // reliable
constexpr uint8_t TYPE_ORDERED = 102;  // reliable, ordered
constexpr int MESSAGES_PER_ROUND = 8;

uint32_t g_handled = 0;
std::vector<uint8_t> g_datagram;

void handler(multi_packet* packet, multi_sender*)
{
    uint32_t value = 0;
    bitstream_read_bytes(&packet->stream, &value, 4);
    g_handled += value;
}

bool capture(const multi_address*, const uint8_t* bytes, uint32_t length, void*)
{
    g_datagram.assign(bytes, bytes + length);
    return true;
}

uint32_t fixed_clock()
{
    return 1000;
}

struct world {
    multi_session session;
    multi_connection* peer = nullptr;
    multi_address address = multi_address_udp(0x7F000001, 5000);

    world()
    {
        multi_clock_set(&fixed_clock);
        multi_packet_table_clear();
        multi_core_register_packets();
        multi_packet_register(TYPE_STATE, "b_state", nullptr, handler, MULTI_DIR_BOTH, 0, MULTI_NO_STREAM);
        multi_packet_register(TYPE_EVENT, "b_event", nullptr, handler, MULTI_DIR_BOTH, 5, MULTI_NO_STREAM);
        multi_packet_register(TYPE_ORDERED, "b_ordered", nullptr, handler, MULTI_DIR_BOTH, 5, 0);
        multi_connections_init_pools();
        transport_set_impairment(&capture, nullptr);
        session.state = 3;
        session.target_state = 3;
        const multi_address none = multi_address_udp(0, 0);
        multi_connection* const local = multi_connection_create(&none, 0, &session, nullptr, true);
        peer = multi_connection_create(&address, 1, &session, nullptr, false);
        local->state = MULTI_STATE_LIVE;
        peer->state = MULTI_STATE_LIVE;
        session.local = local;
        session.host = local;
    }
};

world& the_world()
{
    static world* w = new world;
    return *w;
}

void build(multi_connection* c, uint8_t type, uint32_t value, uint32_t body)
{
    multi_packet p;
    multi_packet_begin(&p, type);
    bitstream_write_bytes(&p.stream, &value, 4);
    const uint16_t word = static_cast<uint16_t>(value);
    for (uint32_t i = 4; i + 2 <= body; i += 2) {
        bitstream_write_bytes(&p.stream, &word, 2);
    }
    multi_packet_send(&p, c);
}

// One round: 5 state updates of 40 bytes, 2 events of 24, 1 ordered of 16.
void round_trip(world& w)
{
    multi_connection* const c = w.peer;
    for (int i = 0; i < 5; ++i) {
        build(c, TYPE_STATE, 1, 40);
    }
    build(c, TYPE_EVENT, 1, 24);
    build(c, TYPE_EVENT, 1, 24);
    build(c, TYPE_ORDERED, 1, 16);
    multi_connection_send_ack_reply(c, 50);
    multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);
    multi_receive_datagram(g_datagram.data(), static_cast<uint32_t>(g_datagram.size()), &w.address);
}

void bm_message_path(benchmark::State& state)
{
    world& w = the_world();
    for (auto _ : state) {
        round_trip(w);
    }
    benchmark::DoNotOptimize(g_handled);
    state.counters["messages"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * MESSAGES_PER_ROUND, benchmark::Counter::kIsRate);
}

void bm_memcpy(benchmark::State& state)
{
    world& w = the_world();
    round_trip(w);
    const std::vector<uint8_t> source = g_datagram;
    std::vector<uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.counters["messages"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * MESSAGES_PER_ROUND, benchmark::Counter::kIsRate);
}

BENCHMARK(bm_message_path);
BENCHMARK(bm_memcpy);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nmessages per second, message path / memcpy of the same datagram bytes:\n");
    print_counter_ratio(reporter, "%-40s %8.4fx\n", "build+frame+parse+dispatch vs memcpy", "bm_message_path",
                        "bm_memcpy", "messages");
    benchmark::Shutdown();
    return 0;
}
