// Two small tables the renderer fills at the end of its start-up: 32 16-bit
// slots with a counter, and a ramp of the 254 values 1/255 to 254/255 in a
// shuffled order. Filled on the main thread.
#pragma once

#include <cstdint>

constexpr int32_t RL_STATE_SLOTS = 32;
constexpr int32_t RL_SHUFFLED_RAMP_VALUES = 254;
constexpr int32_t RL_SHUFFLED_RAMP_SWAPS = 2048;

/// Every slot to 0xffff, the counter to 0.
void rl_state_slots_reset();
const uint16_t* rl_state_slots();
int32_t rl_state_slot_counter();
/// Fills the ramp and shuffles it with 2,048 swaps drawn from the shared
/// random table.
void rl_shuffled_ramp_init();
const float* rl_shuffled_ramp();
