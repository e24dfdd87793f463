// One replication snapshot of 100 test bodies with every field changed:
// choose the compressors, fit, write the fields, read them back. The
// comparator copies the same 100 60-byte states with memcpy. Both sides run
// in this process; the ratio is engine time over copy time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "coop_node/dc_test_body.h"
#include "game/multi/multi_core/bitstream.h"
#include "game/multi/multi_core/delta_compression/dc_baseline.h"
#include "game/multi/multi_core/delta_compression/dc_fields.h"
#include "game/multi/multi_core/multi_packet.h"
#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/memory/mempool.h"

namespace {

constexpr uint32_t BODIES = 100;

struct scene {
    std::vector<uint8_t> block = std::vector<uint8_t>(DC_ENGINE_POOL_BYTES);
    mempool pool{block.data(), block.size(), "dc bench", 16, 0};
    std::vector<dc_test_body_state> base = std::vector<dc_test_body_state>(BODIES);
    std::vector<dc_test_body_state> current = std::vector<dc_test_body_state>(BODIES);
    std::vector<dc_test_body_state> written = std::vector<dc_test_body_state>(BODIES);
    std::vector<dc_test_body_state> read = std::vector<dc_test_body_state>(BODIES);

    scene()
    {
        dc_register_all_types(&pool);
        dc_test_body_register();
        for (uint32_t i = 0; i < BODIES; ++i) {
            const float f = static_cast<float>(i);
            dc_test_body_state& b = base[i];
            b.position = {f * 3.0f, 1.0f, -f};
            quaternion_from_axis_angle(&b.orientation, vector3{0.0f, 1.0f, 0.0f}, f * 0.05f);
            b.linear_velocity = {1.0f, 0.5f, -2.0f};
            b.angular_velocity = {0.2f, 0.1f, -0.3f};
            b.hit_points = 100;
            dc_test_body_state& c = current[i];
            c = b;
            c.position = {b.position.x + 0.37f, b.position.y - 0.21f, b.position.z + 0.11f};
            quaternion_from_axis_angle(&c.orientation, vector3{0.0f, 1.0f, 0.0f}, f * 0.05f + 0.1f);
            c.linear_velocity = {1.3f, 0.2f, -1.7f};
            c.angular_velocity = {0.25f, 0.05f, -0.2f};
            c.flags = 1;
            c.hit_points = 99;
        }
    }
};

scene& the_scene()
{
    static scene s;
    return s;
}

dc_baseline record_over(dc_test_body_state* state)
{
    dc_baseline b;
    const dc_test_body_state keep = *state;
    dc_baseline_init(&b, reinterpret_cast<uint8_t*>(state), sizeof(*state));
    *state = keep;
    return b;
}

void bm_encode_decode(benchmark::State& state)
{
    scene& s = the_scene();
    const dc_test_body& reg = dc_test_body_registration();
    alignas(8) uint8_t wire[256];
    for (auto _ : state) {
        for (uint32_t i = 0; i < BODIES; ++i) {
            dc_baseline base = record_over(&s.base[i]);
            dc_baseline current = record_over(&s.current[i]);
            dc_baseline written = record_over(&s.written[i]);
            dc_baseline read = record_over(&s.read[i]);
            dc_update_candidate c;
            dc_candidate_init(&c, nullptr, &current, &base);
            dc_choose_compressors(&reg, &c);
            dc_fit_fields(&reg, &c, 0, 2000);
            multi_packet out{};
            bitstream_init(&out.stream, wire, sizeof wire, 0);
            dc_write_fields(&reg, &written, &out, &c);
            multi_packet in{};
            bitstream_init(&in.stream, wire, sizeof wire, out.stream.write_byte_count);
            dc_read_fields(&reg, nullptr, &read, &in, &base);
        }
        benchmark::DoNotOptimize(s.read.data());
        benchmark::ClobberMemory();
    }
    state.counters["bodies"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * BODIES, benchmark::Counter::kIsRate);
}

void bm_memcpy(benchmark::State& state)
{
    scene& s = the_scene();
    for (auto _ : state) {
        for (uint32_t i = 0; i < BODIES; ++i) {
            std::memcpy(&s.read[i], &s.current[i], sizeof(dc_test_body_state));
        }
        benchmark::DoNotOptimize(s.read.data());
        benchmark::ClobberMemory();
    }
    state.counters["bodies"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * BODIES, benchmark::Counter::kIsRate);
}

BENCHMARK(bm_encode_decode);
BENCHMARK(bm_memcpy);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n100 test bodies, every field changed (target 2,500x or less):\n");
    print_time_ratio(reporter, "%-44s %10.1fx\n", "choose+fit+write+read vs memcpy of the states", "bm_encode_decode",
                     "bm_memcpy");
    benchmark::Shutdown();
    return 0;
}
