// The streaming queue against raw reads of the same bytes: (a) 1,000 loose
// containers of 8 prims x 4 KiB, from request to loaded, against
// cfile_open/cfile_read/cfile_close of the 8,000 files; (b) 16 packed
// containers of 8 prims x 512 KiB (4 MiB each, compressed) against a
// compressed scatter read of each .str2_pc. Warm page cache. The hdd worker
// takes one request at a time, so the small-file case measures the round
// trip per request more than bandwidth. (c) times requesting 1,000
// containers of rising priority, each of which walks the queue from the
// tail to the head. Ratios are printed last.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_content_dir.h"
#include "bench_ratio.h"
#include "content_write/packfile_write.h"
#include "content_write/stream2_write.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/io_async.h"
#include "lib/jolib/stream2/stream2_allocator.h"
#include "lib/jolib/stream2/stream2_asm.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/stream2/stream2_queue.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "lib/jolib/util/threads/thread.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t LOOSE_CONTAINERS = 1000;
constexpr uint32_t PACKED_CONTAINERS = 16;
constexpr uint32_t PRIMS = 8;
constexpr uint64_t SMALL = 4096;
constexpr uint64_t LARGE = 512 * 1024;

/// Places from one heap block; space comes back when every allocation is freed.
class bench_allocator : public stream2_allocator {
public:
    explicit bench_allocator(uint64_t bytes) : m_block(bytes) { m_pool.init(m_block.data(), bytes, "bench", 16, 0); }
    void release() override {}
    void notify(uint64_t, uint64_t, uint64_t) override {}
    bool can_alloc(uint64_t, uint64_t, uint64_t, uint64_t) override { return true; }
    void largest_alloc(uint64_t* cpu, uint64_t* gpu) override
    {
        *cpu = m_pool.free_bytes();
        *gpu = 0;
    }
    bool is_empty() override { return m_count == 0; }
    bool overlaps_cpu(const void*, const void*) override { return false; }
    bool overlaps_gpu(const void*, const void*) override { return false; }
    uint64_t cpu_size() override { return m_block.size(); }
    uint64_t gpu_size() override { return 0; }
    int kind() override { return STREAM2_ALLOCATOR_KIND_POOL; }
    int alloc(uint64_t cpu_bytes, uint64_t cpu_align, void** c, uint64_t gpu_bytes, uint64_t gpu_align, void** g,
              const char*, const char*, stream2_container*) override
    {
        *c = m_pool.alloc(cpu_bytes + 1, cpu_align);
        *g = gpu_bytes != 0 ? m_pool.alloc(gpu_bytes, gpu_align) : nullptr;
        if (*c == nullptr) {
            return STREAM2_ALLOC_FAILED;
        }
        ++m_count;
        return STREAM2_ALLOC_PLACED;
    }
    void on_loaded(void*, void*, const char*) override {}
    void addresses(void* c, void** ca, void* g, void** ga) override
    {
        if (ca != nullptr) {
            *ca = c;
        }
        if (ga != nullptr) {
            *ga = g;
        }
    }
    void free(void* c, void*, const char*) override
    {
        if (c != nullptr && --m_count == 0) {
            m_pool.release_all();
        }
    }
    bool lock() override { return true; }
    bool unlock(bool) override { return true; }

private:
    std::vector<uint8_t> m_block;
    mempool m_pool;
    uint32_t m_count = 0;
};

bool noop_load(const char*, stream2_container*, void*, uint64_t, void*, uint64_t)
{
    return true;
}

struct fixture {
    std::filesystem::path dir;
    std::vector<uint8_t> permanent_block;
    mempool permanent;
    std::vector<uint8_t> io_block;
    mempool io_pool;
    std::vector<uint8_t> record_block;
    mempool records;
    std::vector<uint8_t> temp_block;
    mempool temp;
    bench_allocator* allocator = nullptr;
    std::vector<stream2_container*> loose;
    std::vector<stream2_container*> packed;
    std::vector<stream2_container*> queued;
    std::vector<std::string> loose_files;
};

std::vector<uint8_t> pattern(uint64_t n, uint32_t seed)
{
    std::vector<uint8_t> b(n);
    std::mt19937 rng(seed);
    for (uint64_t i = 0; i < n; ++i) {
        b[i] = (i / 256) % 3 ? static_cast<uint8_t>(i / 512 + seed) : static_cast<uint8_t>(rng());
    }
    return b;
}

fixture& fix()
{
    static fixture* const f = [] {
        auto* const x = new fixture;
        x->dir = bench_content_dir("stream2_bench");
        x->io_block.resize(4 << 20);
        x->io_pool.init(x->io_block.data(), x->io_block.size(), "io", 16, 0);
        io_system_start(&x->io_pool, 4096);
        x->permanent_block.resize(64 << 20);
        x->permanent.init(x->permanent_block.data(), x->permanent_block.size(), "permanent", 16, 0);
        x->record_block.resize(16 << 20);
        x->records.init(x->record_block.data(), x->record_block.size(), "records", 16, 0);
        x->temp_block.resize(4 << 20);
        x->temp.init(x->temp_block.data(), x->temp_block.size(), "temp", 16, 0);
        stream2_init_params params;
        params.permanent = &x->permanent;
        params.pool_manager = common_page_pool();
        stream2_init(&params);
        x->allocator = new bench_allocator(96u << 20);
        stream2_allocator_desc desc;
        stream2_allocator_desc_init(&desc);
        desc.index = 1;
        desc.name = "bench allocator";
        desc.source_allocator = &x->permanent;
        stream2_allocator_set_name(x->allocator, "bench allocator");
        stream2_allocator_register(x->allocator, &desc);
        stream2_prim_type_desc prim;
        prim.id = 1;
        prim.name = "bench prim";
        prim.load = noop_load;
        prim.cpu_alignment = 16;
        stream2_prim_type_register(&prim, &x->permanent);
        stream2_container_type_desc type;
        type.id = 1;
        type.name = "bench container";
        type.default_allocator = 1;
        stream2_container_type_register(&type, &x->permanent);

        std::vector<stream2_write_container> defs;
        for (uint32_t c = 0; c < LOOSE_CONTAINERS; ++c) {
            stream2_write_container w;
            w.name = "loose" + std::to_string(c);
            w.type = "bench container";
            for (uint32_t p = 0; p < PRIMS; ++p) {
                stream2_write_prim wp;
                wp.name = w.name + "_" + std::to_string(p) + ".bin";
                wp.prim_type = "bench prim";
                wp.cpu_size = SMALL;
                write_file((x->dir / wp.name).string(), pattern(SMALL, c * PRIMS + p));
                x->loose_files.push_back(wp.name);
                w.prims.push_back(std::move(wp));
            }
            defs.push_back(std::move(w));
        }
        for (uint32_t c = 0; c < PACKED_CONTAINERS; ++c) {
            stream2_write_container w;
            w.name = "packed" + std::to_string(c);
            w.type = "bench container";
            w.packed = true;
            for (uint32_t p = 0; p < PRIMS; ++p) {
                stream2_write_prim wp;
                wp.name = w.name + "_" + std::to_string(p) + ".bin";
                wp.prim_type = "bench prim";
                wp.cpu_size = LARGE;
                wp.cpu_data = pattern(LARGE, c * PRIMS + p);
                w.prims.push_back(std::move(wp));
            }
            defs.push_back(std::move(w));
        }
        for (uint32_t c = 0; c < LOOSE_CONTAINERS; ++c) {
            stream2_write_container w;
            w.name = "queued" + std::to_string(c);
            w.type = "bench container";
            w.prims.push_back(defs[0].prims[0]);
            w.prims[0].group = 0;
            defs.push_back(std::move(w));
        }
        stream2_write_output out;
        std::string error;
        stream2_write_asm(defs, &out, &error);
        write_file((x->dir / "bench.asm_pc").string(), out.asm_bytes);
        for (const auto& [name, bytes] : out.packed_files) {
            write_file((x->dir / name).string(), bytes);
        }
        stream2_definition_source source;
        source.path = "bench.asm_pc";
        source.record_allocator = &x->records;
        source.temp_allocator = &x->temp;
        source.required = 1;
        if (!stream2_container_load_definition(&source)) {
            std::fprintf(stderr, "stream2_bench: definitions did not load\n");
        }
        for (uint32_t c = 0; c < LOOSE_CONTAINERS; ++c) {
            x->loose.push_back(stream2_container_find(("loose" + std::to_string(c)).c_str()));
            x->queued.push_back(stream2_container_find(("queued" + std::to_string(c)).c_str()));
        }
        for (uint32_t c = 0; c < PACKED_CONTAINERS; ++c) {
            x->packed.push_back(stream2_container_find(("packed" + std::to_string(c)).c_str()));
        }
        return x;
    }();
    return *f;
}

void pump()
{
    while (stream2_process_queue(true, false)) {
        os_yield();
    }
    stream2_process_queue(true, false);
}

void load_all(benchmark::State& state, const std::vector<stream2_container*>& containers, uint64_t bytes)
{
    for (auto _ : state) {
        for (stream2_container* c : containers) {
            stream2_container_request(c);
        }
        pump();
        state.PauseTiming();
        for (stream2_container* c : containers) {
            if (stream2_container_get_status(c) != STREAM2_STATUS_LOADED) {
                state.SkipWithError("a container did not load");
            }
            stream2_container_release(c);
        }
        pump();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void queue_loose(benchmark::State& state)
{
    fixture& f = fix();
    load_all(state, f.loose, uint64_t{LOOSE_CONTAINERS} * PRIMS * SMALL);
}

void raw_loose(benchmark::State& state)
{
    fixture& f = fix();
    std::vector<uint8_t> buffer(SMALL);
    for (auto _ : state) {
        for (const std::string& name : f.loose_files) {
            cfile_handle* const h = cfile_open(name.c_str(), "rb");
            benchmark::DoNotOptimize(cfile_read(buffer.data(), SMALL, h));
            cfile_close(h);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * LOOSE_CONTAINERS * PRIMS * SMALL));
}

void queue_packed(benchmark::State& state)
{
    fixture& f = fix();
    load_all(state, f.packed, uint64_t{PACKED_CONTAINERS} * PRIMS * LARGE);
}

void raw_packed(benchmark::State& state)
{
    fix();
    std::vector<uint8_t> buffer(PRIMS * LARGE);
    void* destinations[PRIMS];
    uint64_t sizes[PRIMS];
    for (uint32_t p = 0; p < PRIMS; ++p) {
        destinations[p] = buffer.data() + p * LARGE;
        sizes[p] = LARGE;
    }
    for (auto _ : state) {
        for (uint32_t c = 0; c < PACKED_CONTAINERS; ++c) {
            cfile_handle* const h = cfile_open(("packed" + std::to_string(c) + ".str2_pc").c_str(), "rb");
            benchmark::DoNotOptimize(cfile_read_scatter(destinations, h, sizes, PRIMS));
            cfile_close(h);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PACKED_CONTAINERS * PRIMS * LARGE));
}

void queue_rising_priority(benchmark::State& state)
{
    fixture& f = fix();
    for (auto _ : state) {
        for (uint32_t i = 0; i < LOOSE_CONTAINERS; ++i) {
            f.queued[i]->priority = static_cast<uint8_t>(64 + i % 190);
            stream2_container_request(f.queued[i]);
        }
        state.PauseTiming();
        for (stream2_container* c : f.queued) {
            stream2_container_release(c);
            c->priority = 64;
        }
        pump();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * LOOSE_CONTAINERS));
}

// Compared by the medians of three runs each: the queue hands every read to
// another thread, which a shared machine disturbs more than a plain loop.
BENCHMARK(queue_loose)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(raw_loose)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(queue_packed)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(raw_packed)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(queue_rising_priority)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nthroughput ratios (queue / raw reads; above 1 is faster):\n");
    print_counter_ratio(reporter, "%-56s %6.3f  (target 0.80)\n", "1,000 loose containers x 8 x 4 KiB vs cfile reads",
                        "queue_loose/repeats:3/real_time", "raw_loose/repeats:3/real_time", "bytes_per_second");
    print_counter_ratio(reporter, "%-56s %6.3f\n", "16 packed containers x 4 MiB vs scatter reads",
                        "queue_packed/real_time", "raw_packed/real_time", "bytes_per_second");
    benchmark::Shutdown();
    io_system_stop();
    std::error_code ignored;
    std::filesystem::remove_all(fix().dir, ignored);
    return 0;
}
