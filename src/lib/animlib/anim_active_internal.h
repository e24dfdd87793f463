// What the active-animation files and the pose jobs share: entry lookup,
// clip lengths, tick conversions and the advance without the pending check.
#pragma once

#include <cmath>
#include <cstdint>

#include "lib/animlib/anim_active.h"
#include "lib/animlib/anim_rig_instance.h"

// The crossed-now bit (3j) of every trigger slot j.
constexpr uint64_t ANIM_TRIGGER_HIT_BITS = 0x1249249249249249ull;

// A float count of ticks (or anything else) as an int32: truncated toward
// zero, saturated to the int32 range, 0 for NaN.
inline int32_t anim_saturate_int(double v)
{
    if (!(v == v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return INT32_MAX;
    }
    if (v <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

inline int32_t anim_clamp_int(int64_t v, int64_t low, int64_t high)
{
    return static_cast<int32_t>(v < low ? low : (v > high ? high : v));
}

inline bool anim_finite(float v)
{
    return std::isfinite(v);
}

// Seconds as whole ticks.
inline int32_t anim_seconds_to_ticks(float seconds)
{
    return anim_saturate_int(static_cast<double>(seconds * static_cast<float>(ANIM_TICKS_PER_SECOND)));
}

// The live entry of an animation handle (first match), or null.
anim_active_entry* anim_active_find(anim_rig_instance* inst, int32_t anim);
int32_t anim_active_index(const anim_rig_instance* inst, int32_t anim);
// The entry's clip length in ticks (0 without playable data).
int32_t anim_active_length(const anim_active_entry& e);
// Ticks to go: length - current, or current when reversed; at least 0.
int32_t anim_active_ticks_left(const anim_active_entry& e);
// The default blend lengths of the entry in ticks.
int32_t anim_active_default_blend_in(const anim_active_entry& e);
int32_t anim_active_default_blend_out(const anim_active_entry& e);
// The current tick that the shared phase gives the entry.
int32_t anim_active_tick_from_phase(const anim_rig_instance* inst, const anim_active_entry& e);
// The time advance itself (a pose job runs it on its own instance, past the
// pending check); a non-full advance moves ticks only.
void anim_active_advance(anim_rig_instance* inst, float seconds, bool full);
// Takes the next id (500 .. 134,217,727, then 500).
int32_t anim_active_take_id();
// Tests: the id the next play takes.
void anim_active_set_next_id(int32_t id);
