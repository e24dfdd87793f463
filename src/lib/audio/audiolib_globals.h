// The library's global mix state that game threads write and the main audio
// thread's global update sends: seven bus volumes, the "Health" parameter
// and output muting, with the library's state flags.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int32_t AUDIOLIB_BUS_VOLUME_COUNT = 7;

struct audiolib_state_flags {
    std::atomic<bool> preinitialised{false};
    std::atomic<bool> initialised{false};      // the audio call interface answers -1 while clear
    std::atomic<bool> kit_initialised{false};  // bank calls allowed
    std::atomic<bool> kit_ready{false};        // every other kit call allowed
    std::atomic<bool> output_enabled{false};
    std::atomic<bool> shutting_down{false};
};
audiolib_state_flags& audiolib_flags();

// Start-up: volumes 0.8 (1.0 for bus 6), all marked changed; "Health" 1.0.
void audiolib_globals_reset();

bool audiolib_get_output_enabled();
void audiolib_set_output_enabled(bool enabled);
// -1 before start-up, -100 for an index outside 0 to 6, else 0 and the value.
int32_t audiolib_get_bus_volume(int32_t index, float* out);
// -100 for an index outside 0 to 6, else stores it for the next update and 0.
int32_t audiolib_set_bus_volume(int32_t index, float volume);
// -1 before start-up, else sets the target of "Health" and 0.
int32_t audiolib_set_health(float target);

// One update's step of "Health" towards its target: true with the value to
// send (×100 of the new current value), false when nothing is to be sent.
bool audiolib_health_step(float* current, float target, float adjust_rate, float* send);

// The global update's step of "Health" at the given rate: true with the
// value to send.
bool audiolib_health_update(float adjust_rate, float* send);
// The global update's read of bus volume `index`: true with the value when
// it is marked changed or `force` is set; the mark is cleared.
bool audiolib_bus_volume_take(int32_t index, bool force, float* volume);
