// A small Schroeder reverb for the aux buses: four parallel combs with
// damped feedback into two series all-passes, mono in, the same wet signal
// to both channels. Its memory sits in the bank's block.
#include <cstring>

#include "platform/audio/audio_internal.h"

namespace audio_internal {

namespace {
// Mutually prime delays (frames at 48 kHz), about 25-31 ms and 5-12 ms.
constexpr uint32_t k_comb[4] = {1213, 1291, 1387, 1475};
constexpr uint32_t k_allpass[2] = {605, 229};
constexpr uint32_t k_total = k_comb[0] + k_comb[1] + k_comb[2] + k_comb[3] + k_allpass[0] + k_allpass[1];
}  // namespace

struct reverb_state {
    float feedback;
    float damping;
    float comb_low[4];
    uint32_t comb_at[4];
    uint32_t allpass_at[2];
    float buffer[k_total];
};

size_t reverb_bytes()
{
    return sizeof(reverb_state);
}

void reverb_init(reverb_state* r, float room, float damping)
{
    std::memset(r, 0, sizeof *r);
    room = room < 0 ? 0 : (room > 1 ? 1 : room);
    damping = damping < 0 ? 0 : (damping > 1 ? 1 : damping);
    r->feedback = 0.7f + 0.28f * room;
    r->damping = damping * 0.4f;
}

void reverb_process(reverb_state* r, const float* in_stereo, float* out_stereo, uint32_t frames, float gain)
{
    if (gain == 0) {
        return;
    }
    for (uint32_t f = 0; f < frames; ++f) {
        const float x = 0.5f * (in_stereo[2 * f] + in_stereo[2 * f + 1]) * 0.25f;
        float sum = 0;
        float* buffer = r->buffer;
        for (int c = 0; c < 4; ++c) {
            float& cell = buffer[r->comb_at[c]];
            const float y = cell;
            r->comb_low[c] = y * (1 - r->damping) + r->comb_low[c] * r->damping;
            cell = x + r->comb_low[c] * r->feedback;
            r->comb_at[c] = r->comb_at[c] + 1 == k_comb[c] ? 0 : r->comb_at[c] + 1;
            sum += y;
            buffer += k_comb[c];
        }
        for (int a = 0; a < 2; ++a) {
            float& cell = buffer[r->allpass_at[a]];
            const float delayed = cell;
            const float y = -sum + delayed;
            cell = sum + delayed * 0.5f;
            sum = y;
            r->allpass_at[a] = r->allpass_at[a] + 1 == k_allpass[a] ? 0 : r->allpass_at[a] + 1;
            buffer += k_allpass[a];
        }
        out_stereo[2 * f] += sum * gain;
        out_stereo[2 * f + 1] += sum * gain;
    }
}

}  // namespace audio_internal
