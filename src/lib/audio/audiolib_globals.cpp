#include "lib/audio/audiolib_globals.h"

namespace {

struct global_mix {
    // Plain values written by game threads and read by the main audio thread;
    // relaxed atomics, so a change read one pass late is the worst case.
    std::atomic<float> bus_volume[AUDIOLIB_BUS_VOLUME_COUNT];
    std::atomic<bool> bus_changed[AUDIOLIB_BUS_VOLUME_COUNT];
    std::atomic<float> health_current{1.0f};
    std::atomic<float> health_target{1.0f};
};

global_mix g_mix;

bool bus_index_valid(int32_t index)
{
    return index >= 0 && index < AUDIOLIB_BUS_VOLUME_COUNT;
}

}  // namespace

audiolib_state_flags& audiolib_flags()
{
    static audiolib_state_flags flags;
    return flags;
}

void audiolib_globals_reset()
{
    for (int32_t i = 0; i < AUDIOLIB_BUS_VOLUME_COUNT; ++i) {
        g_mix.bus_volume[i].store(i == AUDIOLIB_BUS_VOLUME_COUNT - 1 ? 1.0f : 0.8f, std::memory_order_relaxed);
        g_mix.bus_changed[i].store(true, std::memory_order_relaxed);
    }
    g_mix.health_current.store(1.0f, std::memory_order_relaxed);
    g_mix.health_target.store(1.0f, std::memory_order_relaxed);
}

bool audiolib_get_output_enabled()
{
    return audiolib_flags().output_enabled.load(std::memory_order_relaxed);
}

void audiolib_set_output_enabled(bool enabled)
{
    audiolib_flags().output_enabled.store(enabled, std::memory_order_relaxed);
}

int32_t audiolib_get_bus_volume(int32_t index, float* out)
{
    if (!audiolib_flags().initialised.load(std::memory_order_relaxed)) {
        return -1;
    }
    if (!bus_index_valid(index)) {
        return -100;
    }
    *out = g_mix.bus_volume[index].load(std::memory_order_relaxed);
    return 0;
}

int32_t audiolib_set_bus_volume(int32_t index, float volume)
{
    if (!bus_index_valid(index)) {
        return -100;
    }
    g_mix.bus_volume[index].store(volume, std::memory_order_relaxed);
    g_mix.bus_changed[index].store(true, std::memory_order_relaxed);
    return 0;
}

int32_t audiolib_set_health(float target)
{
    if (!audiolib_flags().initialised.load(std::memory_order_relaxed)) {
        return -1;
    }
    g_mix.health_target.store(target, std::memory_order_relaxed);
    return 0;
}

bool audiolib_health_step(float* current, float target, float adjust_rate, float* send)
{
    if (*current > target && *current - target > 0.05f) {
        // The difference times the rate, not the target plus it: a fall from
        // 1.0 to 0.5 at 0.9 dips to 0.45 for one update, then snaps to 0.5.
        *current = (*current - target) * adjust_rate;
        *send = *current * 100.0f;
        return true;
    }
    if (*current != target) {
        *current = target;
        *send = target * 100.0f;
        return true;
    }
    return false;
}

bool audiolib_health_update(float adjust_rate, float* send)
{
    float current = g_mix.health_current.load(std::memory_order_relaxed);
    const float target = g_mix.health_target.load(std::memory_order_relaxed);
    if (!audiolib_health_step(&current, target, adjust_rate, send)) {
        return false;
    }
    g_mix.health_current.store(current, std::memory_order_relaxed);
    return true;
}

bool audiolib_bus_volume_take(int32_t index, bool force, float* volume)
{
    if (!bus_index_valid(index)) {
        return false;
    }
    const bool changed = g_mix.bus_changed[index].exchange(false, std::memory_order_relaxed);
    if (!changed && !force) {
        return false;
    }
    *volume = g_mix.bus_volume[index].load(std::memory_order_relaxed);
    return true;
}
