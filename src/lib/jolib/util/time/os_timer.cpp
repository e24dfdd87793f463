#include "lib/jolib/util/time/os_timer.h"

#include <atomic>
#include <mutex>

#include "platform/os/os.h"

void os_timer::init()
{
    if (m_initialised) {
        return;
    }
    m_base = m_source.counter(m_source.context);
    m_frequency = m_source.frequency(m_source.context);
    // Scale numerator and denominator down together when the frequency is
    // wider than 32 bits, so that delta x 1,000,000 stays inside 64 bits for
    // longer at the cost of a little precision.
    const uint32_t bits = m_frequency == 0 ? 0u : 64u - static_cast<uint32_t>(__builtin_clzll(m_frequency));
    const uint32_t extra = bits > 32 ? bits - 32 : 0;
    m_ms_shift = extra < 2 ? extra : 2;
    m_us_shift = extra < 5 ? extra : 5;
    m_initialised = true;
}

uint64_t os_timer::get(uint32_t unit) const
{
    if (!m_initialised || m_frequency == 0) {
        return 0;
    }
    const uint64_t delta = m_source.counter(m_source.context) - m_base;
    switch (unit) {
        case 1:
            return delta / m_frequency;
        case 1'000:
            return delta * (1'000u >> m_ms_shift) / (m_frequency >> m_ms_shift);
        case 1'000'000:
            return delta * (1'000'000u >> m_us_shift) / (m_frequency >> m_us_shift);
        default:
            return 0;
    }
}

namespace {

os_timer& process_timer()
{
    static os_timer timer(os_timer_source{
        [](void*) { return os_perf_counter(); },
        [](void*) { return os_perf_frequency(); },
        nullptr,
    });
    return timer;
}

std::once_flag g_timer_once;
// Set after the first init has finished; readers that see it see the base.
std::atomic<bool> g_timer_ready{false};

}  // namespace

void os_timer_init()
{
    std::call_once(g_timer_once, [] {
        process_timer().init();
        g_timer_ready.store(true, std::memory_order_release);
    });
}

uint64_t os_timer_get(uint32_t unit)
{
    return g_timer_ready.load(std::memory_order_acquire) ? process_timer().get(unit) : 0;
}

int32_t os_timer_elapsed(int32_t start, uint32_t unit)
{
    return static_cast<int32_t>(static_cast<uint32_t>(os_timer_get(unit)) - static_cast<uint32_t>(start));
}

uint64_t os_timer_frequency()
{
    return g_timer_ready.load(std::memory_order_acquire) ? process_timer().frequency() : 0;
}

uint64_t os_timer_counter()
{
    return g_timer_ready.load(std::memory_order_acquire) ? process_timer().counter() : 0;
}
