#include "lib/jolib/util/time/time_source.h"

#include "lib/jolib/util/time/os_timer.h"
#include "platform/os/os.h"

namespace {

uint64_t default_now_us(void*)
{
    // The timer reads 0 until started; starting it here lets a program or a
    // test use the frame timer before the core library is initialised.
    os_timer_init();
    return os_timer_get(1'000'000);
}

void default_sleep_ms(void*, uint32_t ms)
{
    os_sleep_ms(ms);
}

const time_source k_default_source{default_now_us, default_sleep_ms, nullptr};
const time_source* g_source = &k_default_source;

}  // namespace

void time_source_set(const time_source* source)
{
    g_source = source != nullptr ? source : &k_default_source;
}

uint64_t time_source_us()
{
    return g_source->now_us(g_source->context);
}

int32_t time_source_ms()
{
    return static_cast<int32_t>(static_cast<uint32_t>(time_source_us() / 1000u));
}

void time_source_sleep_ms(uint32_t ms)
{
    g_source->sleep_ms(g_source->context, ms);
}

void time_source_wait_ms(uint32_t ms, void (*wait)(uint32_t ms))
{
    if (g_source == &k_default_source) {
        wait(ms);
    } else {
        g_source->sleep_ms(g_source->context, ms);
    }
}
