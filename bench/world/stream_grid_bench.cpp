// The layout build's stream grid pass against the obvious alternative, run
// in the same process: stream_grid_build over a 25 x 25 world's grid
// (version 5: the always-loaded entry, the 625 city zones and their 2,500
// quarters, each container defined by the grid's stream_grid.asm_pc) against
// one pass that reads the same file and decodes its records and strings into
// plain vectors; once with the containers defined beforehand (the grid's four
// passes and a lookup per name), once loading their definitions as the build
// does. The streamer is cleared and its layers made again outside the
// timing. The ratios (ours / comparator time) are printed at the end.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_content_dir.h"
#include "bench_ratio.h"
#include "content_write/packfile_write.h"
#include "content_write/stream2_write.h"
#include "game/level/world_layout.h"
#include "game/level/world_streamer.h"
#include "game/level/world_zone_layout_build_shared.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/stream2/stream2_asm.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/stream2/stream2_types.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "lib/jolib/util/strings/string_pool.h"
#include "worldpack/worldpack_write.h"

namespace {

constexpr int CITY = 25;
constexpr const char* WORLD = "bench_city";

struct grid_fixture {
    std::filesystem::path dir;
    std::vector<uint8_t> permanent_block;
    mempool permanent{"permanent"};
    std::vector<uint8_t> world_block;
    mempool world{"city"};
    std::vector<uint8_t> temp_block;
    mempool temp{"temp asset pool"};
    zone_layout_packages packages{};
    std::string grid_path;
};

grid_fixture& fix()
{
    static grid_fixture* const f = [] {
        auto* const x = new grid_fixture;
        x->dir = bench_content_dir("stream_grid_bench");
        x->permanent_block.resize(32 << 20);
        x->permanent.init(x->permanent_block.data(), x->permanent_block.size(), "permanent", 16, 0);
        x->world_block.resize(32 << 20);
        x->world.init(x->world_block.data(), x->world_block.size(), "city", 16, 0);
        x->temp_block.resize(8 << 20);
        x->temp.init(x->temp_block.data(), x->temp_block.size(), "temp asset pool", 16, 0);
        stream2_init_params params;
        params.permanent = &x->permanent;
        params.pool_manager = common_page_pool();
        stream2_init(&params);
        stream2_prim_type_desc prim;
        prim.id = 29;
        prim.name = "Zone (fast)";
        prim.cpu_extension[0] = ".czn_pc";
        prim.cpu_alignment = 16;
        stream2_prim_type_register(&prim, &x->permanent);
        stream2_container_type_desc type;
        type.id = 29;
        type.name = "Zone";
        stream2_container_type_register(&type, &x->permanent);

        const worldpack_stream_grid grid = worldpack_city_stream_grid(CITY, CITY);
        std::vector<uint8_t> bytes;
        std::string error;
        worldpack_write_grid(grid, 5, bytes, error);
        x->grid_path = std::string(WORLD) + ".grid_pc";
        write_file((x->dir / x->grid_path).string(), bytes);
        std::vector<stream2_write_container> containers;
        for (const worldpack_grid_block& block : grid.blocks) {
            for (const worldpack_grid_record& record :
                 block.tables.empty() ? std::vector<worldpack_grid_record>{} : block.tables[0].records) {
                stream2_write_container c;
                c.name = record.names[0].container;
                c.type = "Zone";
                stream2_write_prim p;
                p.name = c.name + ".czn_pc";
                p.prim_type = "Zone (fast)";
                p.cpu_size = 64;
                c.prims.push_back(p);
                containers.push_back(std::move(c));
            }
        }
        stream2_write_output out;
        stream2_write_asm(containers, &out, &error);
        write_file((x->dir / "stream_grid.asm_pc").string(), out.asm_bytes);
        x->packages.count = 1;
        return x;
    }();
    return *f;
}

// The streamer as the layout build leaves it before the grid pass: cleared,
// its layers made without tables, the level string pool set. With
// `keep_containers` the layers are dropped before the clear, so that the
// containers they hold stay defined.
string_pool* fresh_streamer(grid_fixture& x, bool keep_containers)
{
    world_streamer* const streamer = world_streamer_get();
    if (keep_containers) {
        for (stream_layer_base*& layer : streamer->layers) {
            layer = nullptr;
        }
    }
    world_streamer_clear(streamer);
    x.world.release_all();
    x.temp.release_all();
    std::snprintf(streamer->world_name, sizeof(streamer->world_name), "%s", WORLD);
    world_streamer_create_layers(streamer, &x.world, world_grid(), false, false);
    streamer->strings = zone_layout_level_strings(&x.world);
    return streamer->strings;
}

// Times stream_grid_build, the streamer made fresh before each run; the
// quarter layer's entry count.
uint64_t time_grid_builds(benchmark::State& state, grid_fixture& x, bool keep_containers)
{
    uint64_t entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        string_pool* const strings = fresh_streamer(x, keep_containers);
        state.ResumeTiming();
        const bool ok = stream_grid_build(world_streamer_get(), &x.temp, strings, &x.packages);
        benchmark::DoNotOptimize(ok);
        entries = world_streamer_get()->layers[4]->tables[0].count;
    }
    return entries;
}

// The whole pass: the 3,126 container definitions loaded from
// stream_grid.asm_pc, then the four passes over the grid.
void bm_stream_grid_build(benchmark::State& state)
{
    grid_fixture& x = fix();
    world_grid_reset();
    const uint64_t entries = time_grid_builds(state, x, false);
    world_streamer_clear(world_streamer_get());
    state.counters["quarters"] = static_cast<double>(entries);
}
BENCHMARK(bm_stream_grid_build)->Unit(benchmark::kMillisecond);

// The four passes and a container lookup per name, the containers defined
// beforehand (from another file, so that the grid's own definition file is
// missing and its load ends at once).
void bm_stream_grid_passes(benchmark::State& state)
{
    grid_fixture& x = fix();
    world_grid_reset();
    std::filesystem::rename(x.dir / "stream_grid.asm_pc", x.dir / "predefined.asm_pc");
    x.temp.release_all();
    stream2_definition_source source;
    source.path = "predefined.asm_pc";
    source.record_allocator = &x.permanent;
    source.temp_allocator = &x.temp;
    source.required = 1;
    const uint64_t mark = x.permanent.set_mark();
    if (!stream2_container_load_definition(&source)) {
        state.SkipWithError("the container definitions do not load");
    }
    const uint64_t entries = time_grid_builds(state, x, true);
    // The layers hold every predefined container: the clear destroys them.
    world_streamer_clear(world_streamer_get());
    x.permanent.release_to(mark);
    std::filesystem::rename(x.dir / "predefined.asm_pc", x.dir / "stream_grid.asm_pc");
    state.counters["quarters"] = static_cast<double>(entries);
}
BENCHMARK(bm_stream_grid_passes)->Unit(benchmark::kMillisecond);

// The comparator: the same file read whole, its records and strings decoded
// into vectors in one pass.
struct plain_record {
    uint16_t layer;
    uint16_t table;
    uint16_t entry;
    uint8_t column;
    uint8_t row;
    uint32_t first_name;
    uint32_t names;
};

void bm_plain_decode(benchmark::State& state)
{
    grid_fixture& x = fix();
    std::vector<plain_record> records;
    std::vector<std::string> names;
    std::vector<uint16_t> slots;
    for (auto _ : state) {
        x.temp.release_all();
        cfile_handle* const file = cfile_load_to_memory(x.grid_path.c_str(), &x.temp, "rb");
        const auto* at = static_cast<const uint8_t*>(cfile_memory_pointer(file));
        const uint8_t* const end = at + cfile_length(file);
        records.clear();
        names.clear();
        slots.clear();
        auto u16 = [&] {
            const uint16_t v = at + 2 <= end ? get_le16(at) : 0;
            at += 2;
            return v;
        };
        auto u32 = [&] {
            const uint32_t v = at + 4 <= end ? get_le32(at) : 0;
            at += 4;
            return v;
        };
        u32();
        const uint32_t blocks = u32();
        for (uint32_t b = 0; b < blocks && at < end; ++b) {
            const uint16_t layer = u16();
            const uint16_t tables = u16();
            for (uint16_t t = 0; t < tables && at < end; ++t) {
                const uint32_t count = u32();
                const uint16_t table = u16();
                for (uint32_t r = 0; r < count && at < end; ++r) {
                    plain_record record{layer, table, u16(), 0, 0, 0, 0};
                    u16();
                    record.column = *at++;
                    record.row = *at++;
                    record.names = u16();
                    record.first_name = static_cast<uint32_t>(names.size());
                    for (uint32_t n = 0; n < record.names && at < end; ++n) {
                        const uint16_t length = u16();
                        names.emplace_back(reinterpret_cast<const char*>(at), length);
                        at += length;
                        slots.push_back(u16());
                    }
                    records.push_back(record);
                }
            }
        }
        cfile_close(file);
        benchmark::DoNotOptimize(records.data());
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["records"] = static_cast<double>(records.size());
}
BENCHMARK(bm_plain_decode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio (stream_grid_build / plain decode time):\n");
    print_time_ratio(reporter, "%-48s %6.3f  (target: at most 6)\n", "25 x 25 grid, version 5, with quarters",
                     "bm_stream_grid_passes", "bm_plain_decode");
    print_time_ratio(reporter, "%-48s %6.3f\n", "the same, loading its 3,126 container definitions",
                     "bm_stream_grid_build", "bm_plain_decode");
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(fix().dir, ignored);
    return 0;
}
