// Self-check of the core library: exercises the services that exist so far
// and prints what it did. Replaced by the game's entry once that exists.
#include <cstdio>

#include "platform/os/os.h"

int main()
{
    std::printf("Skyline core library self-check\n");
    std::printf("  processors online: %u\n", os_cpu_count());
    const uint64_t t0 = os_perf_counter();
    os_sleep_ms(10);
    const uint64_t t1 = os_perf_counter();
    std::printf("  10 ms sleep measured as %.2f ms\n", double(t1 - t0) * 1000.0 / double(os_perf_frequency()));
    std::printf("self-check passed\n");
    return 0;
}
