// A profile save followed by a load, each on its own thread as the game runs
// them (temporary file, flush to the disk, rename; exact-size read), against
// the same 16,920 bytes written with fwrite to a temporary file that is
// flushed to the disk and renamed, then read back with fread, in the same
// folder. The folder is "profile_bench_data" below the working directory, so
// that the flush reaches a real disk where the build lives.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "game/gamesave/savegame_files.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/player_profile.h"
#include "lib/jolib/util/threads/thread.h"

namespace {

std::filesystem::path g_data;

void settle()
{
    while (profile_busy()) {
        thread_wait(profile_io_thread());
        profile_update();
    }
}

void bm_profile_save_load(benchmark::State& state)
{
    profile_reload_for_user();
    settle();
    for (auto _ : state) {
        if (!profile_request_save()) {
            state.SkipWithError("save refused");
            break;
        }
        settle();
        profile_load_start();
        settle();
    }
}

void bm_stdio_save_load(benchmark::State& state)
{
    char path[SAVE_PATH_SIZE];
    savegame_file_path(path, sizeof path, "stdio_copy");
    const std::string temporary = std::string(path) + ".tmp";
    std::vector<uint8_t> image(PROFILE_SIZE, 0x3C);
    std::vector<uint8_t> back(PROFILE_SIZE);
    for (auto _ : state) {
        FILE* out = std::fopen(temporary.c_str(), "wb");
        const bool written = out != nullptr && std::fwrite(image.data(), 1, image.size(), out) == image.size() &&
                             std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0;
        if (out != nullptr) {
            std::fclose(out);
        }
        if (!written || std::rename(temporary.c_str(), path) != 0) {
            state.SkipWithError("write failed");
            break;
        }
        FILE* in = std::fopen(path, "rb");
        const bool read = in != nullptr && std::fread(back.data(), 1, back.size(), in) == back.size();
        if (in != nullptr) {
            std::fclose(in);
        }
        if (!read) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(back.data());
    }
}

BENCHMARK(bm_profile_save_load)->UseRealTime();
BENCHMARK(bm_stdio_save_load)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    g_data = std::filesystem::absolute("profile_bench_data");
    std::filesystem::remove_all(g_data);
    setenv("XDG_DATA_HOME", g_data.c_str(), 1);
    save_folder_init();
    thread_table_init(nullptr, nullptr);
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nreal time per save and load:\n");
    print_time_ratio(reporter, "%-40s %8.3f\n", "profile / fwrite+fread", "bm_profile_save_load/real_time",
                     "bm_stdio_save_load/real_time", bench_clock::real);
    benchmark::Shutdown();
    profile_shutdown();
    std::filesystem::remove_all(g_data);
    return 0;
}
