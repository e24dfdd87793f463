// The texture streamer against the obvious alternatives, run in the same
// process:
//  - one ranking of 3,000 requests against std::sort of the same 3,000
//    records by the same key;
//  - streaming the two top levels of 200 split 16 x 16 textures (requests,
//    loads, swap-ins and the unloads after) against io_read_blocking of the
//    same 400 files.
// Ratios (ours / comparator time) are printed at the end.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_content_dir.h"
#include "bench_ratio.h"
#include "content_write/peg_build.h"
#include "lib/gamelib/world/texture_heap.h"
#include "lib/gamelib/world/texture_streamer.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/io_async.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/jolib/util/threads/thread.h"

namespace {

constexpr uint32_t RANKED = 3000;
constexpr uint32_t STREAMED = 200;

struct streamer_fixture {
    std::filesystem::path dir;
    std::vector<uint8_t> io_block;
    mempool io_pool{"io"};
    std::vector<uint8_t> package_block;
    mempool package_pool{"package"};
    std::vector<uint8_t> table_block;
    mempool table_pool{"requests"};
    std::vector<uint8_t> cpu_memory;
    std::vector<uint8_t> gpu_memory;
    page_mempool pool;
    gamelib_texture_heap heap;
    texture_streamer streamer;
    std::vector<int32_t> ids;
    std::vector<std::string> files;
};

streamer_fixture& fix()
{
    static streamer_fixture* const f = [] {
        auto* const x = new streamer_fixture;
        x->dir = bench_content_dir("texture_streamer_bench");
        x->io_block.resize(4 << 20);
        x->io_pool.init(x->io_block.data(), x->io_block.size(), "io", 16, 0);
        io_system_start(&x->io_pool, 1024);
        bmpman_init(nullptr, nullptr, nullptr, 8192, nullptr);
        std::vector<peg_build_input> inputs;
        for (uint32_t i = 0; i < STREAMED; ++i) {
            peg_build_input in;
            in.name = "tex" + std::to_string(i) + ".tga";
            in.image.width = 16;
            in.image.height = 16;
            in.image.pixels.assign(16 * 16 * 4, static_cast<uint8_t>(i));
            inputs.push_back(std::move(in));
            x->files.push_back("tex" + std::to_string(i) + PEG_HIGH_CPU_EXTENSION);
            x->files.push_back("tex" + std::to_string(i) + PEG_HIGH_GPU_EXTENSION);
        }
        std::string error;
        peg_build_split(inputs, (x->dir / "bench.cpeg_pc").string(), "", x->dir.string(), &error);
        x->package_block.resize(4 << 20);
        x->package_pool.init(x->package_block.data(), x->package_block.size(), "package", 16, 0);
        peg_load("bench.cpeg_pc", &x->package_pool, true);
        for (const peg_build_input& in : inputs) {
            x->ids.push_back(bmpman_find_handle(in.name.c_str()));
        }
        x->table_block.resize(1 << 20);
        x->table_pool.init(x->table_block.data(), x->table_block.size(), "requests", 16, 0);
        x->cpu_memory.resize(4 << 20);
        x->gpu_memory.resize(64 << 20);
        page_mempool_init(&x->pool, x->cpu_memory.data(), x->cpu_memory.size(), 144, "mip", 8, 0);
        gamelib_texture_heap_setup(&x->heap, x->gpu_memory.data(), x->gpu_memory.size());
        x->streamer.pool = &x->pool;
        x->streamer.heap = &x->heap;
        return x;
    }();
    return *f;
}

// ---- ranking ----

void bm_rank(benchmark::State& state)
{
    streamer_fixture& x = fix();
    texture_streamer_setup(&x.streamer, RANKED + 1, &x.table_pool, uint64_t{1} << 40);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> distance(0.0f, 250.0f);
    for (uint32_t i = 0; i < RANKED; ++i) {
        texture_request r{};
        r.distance = distance(rng);
        r.id = i;
        r.gpu_size = 4096;
        r.frame = x.streamer.frame;
        x.streamer.table.add(i, r);
    }
    x.streamer.request_count = RANKED;
    // Every request is of the current pass; the same pass ranked again keeps
    // its selection, so nothing unloads between iterations.
    for (auto _ : state) {
        texture_streamer_rank(&x.streamer);
        benchmark::DoNotOptimize(x.streamer.active_count);
    }
    x.streamer.active_count = 0;
    texture_streamer_release_all(&x.streamer);
    x.table_pool.release_all();  // the benchmark runs each function more than once
}
BENCHMARK(bm_rank);

struct sort_record {
    float distance;
    uint8_t state;
    uint32_t id;
    uint16_t index;
};

void bm_sort(benchmark::State& state)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> distance(0.0f, 250.0f);
    std::vector<sort_record> source(RANKED);
    for (uint32_t i = 0; i < RANKED; ++i) {
        source[i] = {distance(rng), 0, i, static_cast<uint16_t>(i)};
    }
    std::vector<sort_record> work;
    for (auto _ : state) {
        // The same gather (every record of this pass) and the same key.
        work.assign(source.begin(), source.end());
        std::sort(work.begin(), work.end(), [](const sort_record& a, const sort_record& b) {
            if (a.distance != b.distance) {
                return a.distance < b.distance;
            }
            if (a.state != b.state) {
                return a.state > b.state;
            }
            return a.id < b.id;
        });
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(bm_sort);

// ---- streaming ----

void bm_stream(benchmark::State& state)
{
    streamer_fixture& x = fix();
    texture_streamer_setup(&x.streamer, 1024, &x.table_pool, uint64_t{1} << 30);
    for (auto _ : state) {
        texture_streamer_tick(&x.streamer);
        for (const int32_t id : x.ids) {
            texture_streamer_request(&x.streamer, static_cast<uint32_t>(id), 10.0f);
        }
        while (texture_streamer_update(&x.streamer)) {
        }
        uint32_t resident = 0;
        for (const int32_t id : x.ids) {
            const texture_request* const r = texture_streamer_find(&x.streamer, static_cast<uint32_t>(id));
            resident += r != nullptr && r->state == TEXTURE_REQUEST_RESIDENT ? 1 : 0;
        }
        state.counters["resident"] = resident;
        texture_streamer_tick(&x.streamer);
        texture_streamer_update(&x.streamer);  // nothing requested: every texture unloads
    }
    texture_streamer_release_all(&x.streamer);
    x.table_pool.release_all();
}
BENCHMARK(bm_stream)->UseRealTime();

void bm_read_blocking(benchmark::State& state)
{
    streamer_fixture& x = fix();
    std::vector<uint8_t> buffer(8192);
    for (auto _ : state) {
        for (const std::string& name : x.files) {
            uint64_t size = 0;
            cfile_find_size(&size, name.c_str());
            io_read_blocking(name.c_str(), buffer.data(), size);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(bm_read_blocking)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios (texture streamer / comparator time):\n");
    print_time_ratio(reporter, "%-48s %6.3f  (target: at most 1.5)\n", "rank 3,000 vs std::sort of 3,000", "bm_rank",
                     "bm_sort");
    print_time_ratio(reporter, "%-48s %6.3f  (target: at most 1.3)\n", "stream 200 textures vs 400 blocking reads",
                     "bm_stream/real_time", "bm_read_blocking/real_time", bench_clock::real);
    benchmark::Shutdown();
    io_system_stop();
    bmpman_shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(fix().dir, ignored);
    return 0;
}
