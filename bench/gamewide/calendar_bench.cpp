// One frame of the game calendar (40 game seconds per real second, a 1/30 s
// frame) against the same step with the C library: the date as a struct tm
// turned into seconds (timegm), the step added with its fraction carried,
// and turned back (gmtime_r), which yields the same fields the calendar
// keeps (date, weekday, hour, minute, second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>

#include "bench_ratio.h"
#include "game/gamewide/game_calendar.h"

namespace {

constexpr float FRAME = 1.0f / 30.0f;

void bm_calendar_advance(benchmark::State& state)
{
    game_calendar_init();
    for (auto _ : state) {
        game_calendar_advance(FRAME, false, false, false);
        benchmark::DoNotOptimize(game_calendar_date().second);
    }
}

void bm_timegm_advance(benchmark::State& state)
{
    std::tm date{};
    date.tm_year = 2004 - 1900;
    date.tm_mon = 3;
    date.tm_mday = 13;
    date.tm_hour = 10;
    date.tm_min = 17;
    date.tm_sec = 33;
    double carried = 0.0;
    for (auto _ : state) {
        const time_t seconds = timegm(&date);
        carried += static_cast<double>(FRAME) * GAME_CALENDAR_DEFAULT_SCALE;
        const double whole = std::floor(carried);
        carried -= whole;
        const time_t next = seconds + static_cast<time_t>(whole);
        gmtime_r(&next, &date);
        benchmark::DoNotOptimize(date.tm_sec);
    }
}

BENCHMARK(bm_calendar_advance);
BENCHMARK(bm_timegm_advance);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ntime per frame step:\n");
    print_time_ratio(reporter, "%-40s %8.3f\n", "calendar / timegm+gmtime_r", "bm_calendar_advance",
                     "bm_timegm_advance");
    benchmark::Shutdown();
    return 0;
}
