#include "lib/render_lib/rl_shared_tables.h"

#include <utility>

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/hash/rand_table.h"

namespace {

uint16_t g_slots[RL_STATE_SLOTS];
int32_t g_slot_counter = 0;
float g_ramp[RL_SHUFFLED_RAMP_VALUES];

}  // namespace

void rl_state_slots_reset()
{
    call_trace_append("rl_state_slots_reset");
    for (uint16_t& slot : g_slots) {
        slot = 0xFFFF;
    }
    g_slot_counter = 0;
}

const uint16_t* rl_state_slots()
{
    return g_slots;
}

int32_t rl_state_slot_counter()
{
    return g_slot_counter;
}

void rl_shuffled_ramp_init()
{
    call_trace_append("rl_shuffled_ramp_init");
    for (int32_t i = 0; i < RL_SHUFFLED_RAMP_VALUES; ++i) {
        g_ramp[i] = float(i + 1) / 255.0f;
    }
    for (int32_t i = 0; i < RL_SHUFFLED_RAMP_SWAPS; ++i) {
        const int32_t a = rand_int_range(0, RL_SHUFFLED_RAMP_VALUES - 1);
        const int32_t b = rand_int_range(0, RL_SHUFFLED_RAMP_VALUES - 1);
        std::swap(g_ramp[a], g_ramp[b]);
    }
}

const float* rl_shuffled_ramp()
{
    return g_ramp;
}
