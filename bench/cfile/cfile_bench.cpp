// The file layer against what it stands on: entry reads through
// cfile_open/cfile_read/cfile_close against positioned reads of the same byte
// ranges on one descriptor (warm page cache), packfile_find_file with 131,072
// registered names against std::unordered_map, and lz4_stream's decoder
// against LZ4_decompress_safe over the same blocks. Ratios are printed last.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "content_write/compress_write.h"
#include "content_write/packfile_write.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/util/compress/compress.h"
#include "platform/file/file.h"

namespace {

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint32_t LARGE_ENTRIES = 256;    // x 1 MiB
constexpr uint32_t SMALL_ENTRIES = 10000;  // x 4 KiB
constexpr uint32_t NAMES = 131072;

struct fixture {
    std::filesystem::path dir;
    std::vector<std::string> large_names;
    std::vector<std::string> small_names;
    std::vector<std::string> lookup_names;
    std::vector<std::string> missing_names;
    std::unordered_map<std::string, uint64_t> lookup_map;
    std::vector<uint8_t> stream;  // compressed pattern data
    std::vector<size_t> block_offsets;
    uint64_t stream_decompressed = 0;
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
    static fixture f = [] {
        fixture x;
        x.dir =
            std::filesystem::temp_directory_path() / ("skyline_cfile_bench_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(x.dir);
        packfile_settings s;
        s.registry_capacity = NAMES + LARGE_ENTRIES + SMALL_ENTRIES + 16;
        s.pool_size = 16 * MiB;
        cfile_init(nullptr, &s);
        cfile_clear_search_paths();
        cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false);
        cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_DISK, true);
        cfile_set_content_root(x.dir.c_str());
        std::string error;
        {
            std::vector<packfile_write_entry> e;
            const std::vector<uint8_t> big = pattern(MiB, 1);
            for (uint32_t i = 0; i < LARGE_ENTRIES; ++i) {
                x.large_names.push_back("large_" + std::to_string(i) + ".bin");
                e.push_back({x.large_names.back(), big});
            }
            const std::vector<uint8_t> small = pattern(4096, 2);
            for (uint32_t i = 0; i < SMALL_ENTRIES; ++i) {
                x.small_names.push_back("small_" + std::to_string(i) + ".bin");
                e.push_back({x.small_names.back(), small});
            }
            std::vector<uint8_t> image;
            packfile_write(e, {}, &image, &error);
            write_file((x.dir / "data.qpf_pc").string(), image);
            packfile_mount("data.qpf_pc");
        }
        {
            std::vector<packfile_write_entry> e;
            for (uint32_t i = 0; i < NAMES; ++i) {
                char name[40];
                std::snprintf(name, sizeof(name), "entity_%06u_%s.xtbl", i, i % 2 ? "lod" : "base");
                x.lookup_names.push_back(name);
                std::snprintf(name, sizeof(name), "entity_%06u_%s.xtbl", i, i % 2 ? "aux" : "alt");
                x.missing_names.push_back(name);
                x.lookup_map.emplace(x.lookup_names.back(), i);
                e.push_back({x.lookup_names.back(), {}});
            }
            std::vector<uint8_t> image;
            packfile_write(e, {}, &image, &error);
            write_file((x.dir / "names.qpf_pc").string(), image);
            packfile_mount("names.qpf_pc");
        }
        const std::vector<uint8_t> raw = pattern(64 * MiB, 3);
        // Blocks of 1 MiB each (as a streamed container's parts are).
        for (uint64_t at = 0; at < raw.size(); at += MiB) {
            x.block_offsets.push_back(x.stream.size());
            compress_stream_write(raw.data() + at, MiB, &x.stream);
        }
        x.stream_decompressed = raw.size();
        return x;
    }();
    return f;
}

void bm_cfile_read(benchmark::State& state, const std::vector<std::string>& names, uint64_t entry_size)
{
    std::vector<uint8_t> buffer(entry_size);
    for (auto _ : state) {
        for (const std::string& n : names) {
            cfile_handle* h = cfile_open(n.c_str(), "rb");
            benchmark::DoNotOptimize(cfile_read(buffer.data(), entry_size, h));
            cfile_close(h);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * names.size() * entry_size));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}

void bm_pread(benchmark::State& state, const std::vector<std::string>& names, uint64_t entry_size)
{
    // The same byte ranges, read with positioned reads on one descriptor.
    std::vector<uint64_t> offsets;
    for (const std::string& n : names) {
        offsets.push_back(packfile_find_file(n.c_str(), ~0u)->start_block * PACKFILE_BLOCK);
    }
    const int32_t fd = sys_file_open((fix().dir / "data.qpf_pc").c_str(), SYS_FILE_READ);
    std::vector<uint8_t> buffer(entry_size);
    for (auto _ : state) {
        for (uint64_t off : offsets) {
            benchmark::DoNotOptimize(sys_file_read_at(fd, buffer.data(), entry_size, off));
        }
    }
    sys_file_close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * names.size() * entry_size));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}

void cfile_read_large(benchmark::State& s)
{
    bm_cfile_read(s, fix().large_names, MiB);
}
void pread_large(benchmark::State& s)
{
    bm_pread(s, fix().large_names, MiB);
}
void cfile_read_small(benchmark::State& s)
{
    bm_cfile_read(s, fix().small_names, 4096);
}
void pread_small(benchmark::State& s)
{
    bm_pread(s, fix().small_names, 4096);
}

void packfile_lookup(benchmark::State& state)
{
    const std::vector<std::string>& names = state.range(0) ? fix().lookup_names : fix().missing_names;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(packfile_find_file(names[i].c_str(), PACKFILE_SEARCH_DISK));
        i = (i + 7919) % names.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void unordered_map_lookup(benchmark::State& state)
{
    const std::vector<std::string>& names = state.range(0) ? fix().lookup_names : fix().missing_names;
    const auto& map = fix().lookup_map;
    size_t i = 0;
    for (auto _ : state) {
        // Built from the C string each time, as a lookup by path would be.
        benchmark::DoNotOptimize(map.find(std::string(names[i].c_str())));
        i = (i + 7919) % names.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void lz4_stream_decode(benchmark::State& state)
{
    const fixture& f = fix();
    std::vector<uint8_t> out(MiB);
    lz4_stream decoder;
    for (auto _ : state) {
        for (size_t off : f.block_offsets) {
            uint64_t written = 0;
            uint64_t consumed = 0;
            decoder.decompress(out.data(), out.size(), &written, f.stream.data() + off, f.stream.size() - off,
                               &consumed);
            benchmark::DoNotOptimize(written);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.stream_decompressed));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.block_offsets.size()));
}

void lz4_decompress_safe(benchmark::State& state)
{
    const fixture& f = fix();
    std::vector<uint8_t> out(MiB);
    for (auto _ : state) {
        for (size_t off : f.block_offsets) {
            const compress_block_header h = compress_read_header(f.stream.data() + off);
            benchmark::DoNotOptimize(
                LZ4_decompress_safe(reinterpret_cast<const char*>(f.stream.data() + off + COMPRESS_HEADER_SIZE),
                                    reinterpret_cast<char*>(out.data()), static_cast<int>(h.compressed_size),
                                    static_cast<int>(out.size())));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.stream_decompressed));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.block_offsets.size()));
}

// Entry reads are compared by the medians of three runs each: the machine
// may be shared, and one disturbed run should not decide a ratio.
BENCHMARK(cfile_read_large)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(pread_large)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(cfile_read_small)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(pread_small)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(packfile_lookup)->Arg(1)->Arg(0);
BENCHMARK(unordered_map_lookup)->Arg(1)->Arg(0);
BENCHMARK(lz4_stream_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(lz4_decompress_safe)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nthroughput ratios (ours / comparator; above 1 is faster):\n");
    print_counter_ratio(reporter, "%-56s %6.3f  (target 0.95)\n", "entry reads 256 x 1 MiB vs pread (warm)",
                        "cfile_read_large/repeats:3/real_time", "pread_large/repeats:3/real_time", "bytes_per_second");
    print_counter_ratio(reporter, "%-56s %6.3f  (target 0.70)\n", "entry reads 10,000 x 4 KiB vs pread (warm)",
                        "cfile_read_small/repeats:3/real_time", "pread_small/repeats:3/real_time", "bytes_per_second");
    print_counter_ratio(reporter, "%-56s %6.3f\n", "131,072-name lookup hits vs unordered_map", "packfile_lookup/1",
                        "unordered_map_lookup/1");
    print_counter_ratio(reporter, "%-56s %6.3f\n", "131,072-name lookup misses vs unordered_map", "packfile_lookup/0",
                        "unordered_map_lookup/0");
    print_counter_ratio(reporter, "%-56s %6.3f\n", "lz4_stream decode vs LZ4_decompress_safe", "lz4_stream_decode",
                        "lz4_decompress_safe", "bytes_per_second");
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(fix().dir, ignored);
    return 0;
}
