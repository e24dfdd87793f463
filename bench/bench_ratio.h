// One console reporter for every benchmark program that compares the engine
// with a comparator run in the same process. It prints the usual table and
// keeps, for each run by its full name ("bm_parse", "find/1",
// "alloc/real_time/threads:4"), the time per iteration and the counters, so
// that main can print the ratios once the runs are over:
//
//     benchmark::Initialize(&argc, argv);
//     ratio_reporter reporter;
//     benchmark::RunSpecifiedBenchmarks(&reporter);
//     benchmark::Shutdown();
//     print_time_ratio(reporter, "%-28s engine/comparator time = %.3f\n", "parse / other", "bm_parse",
//                      "bm_other_parse");
//     print_counter_ratio(reporter, "%s: %.2fx\n", "lookups", "bm_find", "bm_other_find");
//
// Each format takes the label (%s) and then the ratio (a floating point
// conversion), so every program keeps its own layout. Run with
// --benchmark_repetitions=N and each ratio divides the medians.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Which of a run's times a time ratio divides.
enum class bench_clock {
    cpu,   // the process's CPU time: what a benchmark measures by default
    real,  // wall-clock time: what UseRealTime() measures, and what threads and waits cost
};

// What the reporter keeps of one run.
struct bench_result {
    double cpu_seconds = 0;   // CPU time per iteration
    double real_seconds = 0;  // real time per iteration
    int64_t threads = 1;
    std::map<std::string, double> counters;  // as reported: rates are already per second
};

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A run that failed or did no work has nothing to compare.
            if (run.error_occurred || run.iterations <= 0) {
                continue;
            }
            // With --benchmark_repetitions the median of the repetitions
            // (reported after them) stands for the run under its own name,
            // so that one slow repetition on a busy machine moves no ratio.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            bench_result& result = results_[median ? run.run_name.str() : run.benchmark_name()];
            const auto iterations = static_cast<double>(run.iterations);
            result.cpu_seconds = run.cpu_accumulated_time / iterations;
            result.real_seconds = run.real_accumulated_time / iterations;
            result.threads = run.threads;
            result.counters.clear();
            for (const auto& [name, counter] : run.counters) {
                result.counters[name] = counter.value;
            }
        }
    }

    // The run of that full name, or null when it did not run (filtered out,
    // failed).
    const bench_result* find(const std::string& name) const
    {
        const auto it = results_.find(name);
        return it != results_.end() ? &it->second : nullptr;
    }

    // Every kept run by full name.
    const std::map<std::string, bench_result>& results() const { return results_; }

    // ours / theirs of one clock's time per iteration (below 1: ours is
    // faster); nothing when either did not run or theirs took no time.
    std::optional<double> time_ratio(const std::string& ours, const std::string& theirs,
                                     bench_clock clock = bench_clock::cpu) const
    {
        const bench_result* a = find(ours);
        const bench_result* b = find(theirs);
        if (a == nullptr || b == nullptr) {
            return std::nullopt;
        }
        const double a_time = clock == bench_clock::cpu ? a->cpu_seconds : a->real_seconds;
        const double b_time = clock == bench_clock::cpu ? b->cpu_seconds : b->real_seconds;
        if (b_time <= 0) {
            return std::nullopt;
        }
        return a_time / b_time;
    }

    // ours / theirs of a counter (for a rate such as "items_per_second", above
    // 1: ours is faster); nothing when either run or its counter is missing,
    // or theirs is not positive.
    std::optional<double> counter_ratio(const std::string& ours, const std::string& theirs,
                                        const std::string& counter) const
    {
        const std::optional<double> a = counter_of(ours, counter);
        const std::optional<double> b = counter_of(theirs, counter);
        if (!a || !b || *b <= 0) {
            return std::nullopt;
        }
        return *a / *b;
    }

private:
    std::optional<double> counter_of(const std::string& name, const std::string& counter) const
    {
        const bench_result* r = find(name);
        if (r == nullptr) {
            return std::nullopt;
        }
        const auto it = r->counters.find(counter);
        return it != r->counters.end() ? std::optional<double>(it->second) : std::nullopt;
    }

    std::map<std::string, bench_result> results_;
};

// Prints a ratio, if there is one, with a format that takes the label (%s)
// and then the ratio (a double). Nothing is printed when either run is
// missing, so a filtered run leaves its lines out.
inline void print_ratio(const char* format, const std::string& label, std::optional<double> ratio)
{
    if (ratio) {
        std::printf(format, label.c_str(), *ratio);
    }
}

// Prints ours / theirs of their times per iteration (see time_ratio).
inline void print_time_ratio(const ratio_reporter& reporter, const char* format, const std::string& label,
                             const std::string& ours, const std::string& theirs, bench_clock clock = bench_clock::cpu)
{
    print_ratio(format, label, reporter.time_ratio(ours, theirs, clock));
}

// Prints ours / theirs of a counter, by default the throughput that
// SetItemsProcessed gives (see counter_ratio).
inline void print_counter_ratio(const ratio_reporter& reporter, const char* format, const std::string& label,
                                const std::string& ours, const std::string& theirs,
                                const std::string& counter = "items_per_second")
{
    print_ratio(format, label, reporter.counter_ratio(ours, theirs, counter));
}
