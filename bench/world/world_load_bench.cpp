// The world load of the sample world against reading its files, run in the
// same process: world_load of "kmz_city" (the layout file and the two
// packfiles the build writes beside the program, copied into a content
// folder of their own) until the zones around the start point have settled,
// against a plain sequential read of every file of that folder, whole, into
// one buffer. The load reads a part of those bytes and also builds zones,
// objects and collision from them: it should stay within a few passes over
// the files (target 3x). The unload and the new object world and "city"
// pool each load needs are made outside the timing.
//
// Each side runs twice: warm (the files in the page cache, as the previous
// iteration left them) and cold (their cached pages dropped before every
// iteration, outside the timing). The target is judged on the cold ratio:
// a player's load reads from the disk. Both ratios are printed at the end
// by wall clock (the load waits for its reads), and the warm one by CPU time
// too.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_content_dir.h"
#include "bench_ratio.h"
#include "game/gamewide/level_registry.h"
#include "game/gamewide/level_sequences.h"
#include "game/level/city_zone.h"
#include "game/level/level_settings.h"
#include "game/level/loaded_zones.h"
#include "game/level/world_layout.h"
#include "game/level/world_load.h"
#include "game/level/world_load_setup.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/io_async.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "platform/os/os.h"

namespace {

constexpr const char* WORLD = "kmz_city";
constexpr uint8_t ZONE_ALLOCATOR = 28;
constexpr uint64_t ZONE_CPU_BYTES = 32ull << 20;
constexpr uint64_t ZONE_GPU_BYTES = 8ull << 20;
constexpr uint64_t CITY_BYTES = 8ull << 20;
constexpr uint32_t OBJECT_NAMES = 2999;

struct load_fixture {
    std::filesystem::path dir;
    std::vector<std::string> files;  // every file of the folder, relative
    uint64_t bytes = 0;
    std::vector<uint8_t> permanent_block;
    mempool permanent{"permanent"};
    std::vector<uint8_t> types_block;
    mempool types{"world load types"};
    std::vector<uint8_t> io_block;
    mempool io_records{"io records"};
    world_load_stage stage;
    bool ready = false;
};

// The program's folder, where the build writes the sample world.
std::filesystem::path g_program_folder;

load_fixture& fix()
{
    static load_fixture* const f = [] {
        auto* const x = new load_fixture;
        x->dir = bench_content_dir("world_load_bench");
        std::error_code error;
        std::filesystem::create_directories(x->dir / "cache", error);
        for (const char* name : {"kmz_city.wlayoutx", "cache/kmz_city_0.qpf_pc", "cache/kmz_city_1.qpf_pc"}) {
            std::filesystem::copy_file(g_program_folder / name, x->dir / name, error);
            if (error) {
                std::fprintf(stderr, "world_load_bench: %s not beside the program (%s)\n", name,
                             error.message().c_str());
                return x;
            }
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(x->dir)) {
            if (entry.is_regular_file()) {
                x->files.push_back(std::filesystem::relative(entry.path(), x->dir).string());
                x->bytes += entry.file_size();
            }
        }
        // The file layer as the game starts it: packfiles before loose
        // files, and packfiles mounted into memory.
        static const packfile_settings settings;
        cfile_shutdown();
        cfile_init(nullptr, &settings);
        cfile_clear_search_paths();
        cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false);
        cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_DISK, true);
        cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_MEMORY, false);
        cfile_set_content_root(x->dir.c_str());
        xml_table_set_pool_manager(common_page_pool());
        x->io_block.resize(1 << 20);
        x->io_records.init(x->io_block.data(), x->io_block.size(), "io records", 16, 0);
        x->permanent_block.resize(16 << 20);
        x->permanent.init(x->permanent_block.data(), x->permanent_block.size(), "permanent", 16, 0);
        x->types_block.resize(64 * 1024);
        x->types.init(x->types_block.data(), x->types_block.size(), "world load types", 16, 0);
        stream2_init_params params;
        params.permanent = &x->permanent;
        params.pool_manager = common_page_pool();
        params.shared_prim_slots = 1000;
        params.prim_by_container_slots = 1000;
        x->ready = io_system_start(&x->io_records, 256) && stream2_init(&params);
        level_settings request;
        level_settings_clear(&request);
        level_settings_set_world(&request, WORLD);
        level_settings_publish(&request);
        return x;
    }();
    return *f;
}

// Drops the cached pages of every file of the world's folder (cold runs).
bool evict_files(const load_fixture& x)
{
    bool ok = true;
    for (const std::string& name : x.files) {
        ok = os_file_evict_cache((x.dir / name).c_str()) && ok;
    }
    return ok;
}

// The cold runs' argument.
constexpr int64_t COLD = 1;

// A fresh object world, "city" pool and zone allocator for the next load.
bool fresh_stage(load_fixture& x)
{
    x.types.release_all();
    return x.stage.open(CITY_BYTES, OBJECT_NAMES) &&
           x.stage.stream_zones(&x.types, ZONE_ALLOCATOR, ZONE_CPU_BYTES, ZONE_GPU_BYTES);
}

// What one load leaves, let go.
void unload(load_fixture& x)
{
    world_layout_unload();
    level_end_release();
    level_end_reset();
    level_registry_clear();
    x.stage.close();
}

void bm_world_load(benchmark::State& state)
{
    load_fixture& x = fix();
    if (!x.ready) {
        state.SkipWithError("the sample world or the streaming system is not there");
        return;
    }
    const bool cold = state.range(0) == COLD;
    uint32_t zones = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool staged = fresh_stage(x);
        if (cold && !evict_files(x)) {
            state.SkipWithError("the world's files could not be dropped from the page cache");
            break;
        }
        state.ResumeTiming();
        const bool loaded = staged && world_load();
        state.PauseTiming();
        zones = city_zone_count();
        unload(x);
        if (!loaded) {
            state.SkipWithError("world_load failed");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["zones"] = zones;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * x.bytes));
}
BENCHMARK(bm_world_load)->ArgName("cold")->Arg(0)->Arg(COLD)->UseRealTime()->Unit(benchmark::kMillisecond);

// The comparator: every file of the world's folder read whole, one after
// another, with the C library.
void bm_read_world_files(benchmark::State& state)
{
    load_fixture& x = fix();
    const bool cold = state.range(0) == COLD;
    std::vector<uint8_t> buffer(x.bytes);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            const bool evicted = evict_files(x);
            state.ResumeTiming();
            if (!evicted) {
                state.SkipWithError("the world's files could not be dropped from the page cache");
                return;
            }
        }
        uint64_t at = 0;
        for (const std::string& name : x.files) {
            std::FILE* const f = std::fopen((x.dir / name).c_str(), "rb");
            if (f == nullptr) {
                state.SkipWithError("a world file went away");
                return;
            }
            at += std::fread(buffer.data() + at, 1, buffer.size() - at, f);
            std::fclose(f);
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::DoNotOptimize(at);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * x.bytes));
}
BENCHMARK(bm_read_world_files)->ArgName("cold")->Arg(0)->Arg(COLD)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    g_program_folder = std::filesystem::absolute(std::filesystem::path(argv[0]).parent_path());
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio (world load / comparator time):\n");
    print_time_ratio(reporter, "%-64s %6.3f  (target: at most 3, judged here)\n",
                     "world_load of kmz_city until settled vs reading its files, cold",
                     "bm_world_load/cold:1/real_time", "bm_read_world_files/cold:1/real_time", bench_clock::real);
    print_time_ratio(reporter, "%-64s %6.3f  (files in the page cache)\n", "the same, warm",
                     "bm_world_load/cold:0/real_time", "bm_read_world_files/cold:0/real_time", bench_clock::real);
    // The process's own time shows the work without the waits for reads.
    print_time_ratio(reporter, "%-64s %6.3f  (CPU time, for comparison)\n", "the same, warm, the process's time only",
                     "bm_world_load/cold:0/real_time", "bm_read_world_files/cold:0/real_time", bench_clock::cpu);
    benchmark::Shutdown();
    io_system_stop();
    std::error_code ignored;
    std::filesystem::remove_all(fix().dir, ignored);
    return 0;
}
