// The time advance of the active animations: ticks, the blend-weight state
// machine, the shared phase of the synchronised group and trigger crossings.
// The main thread runs it through anim_advance_time, a pose job on its own
// instance through anim_active_advance.
#include <cmath>

#include "lib/animlib/anim_active.h"
#include "lib/animlib/anim_active_internal.h"
#include "lib/animlib/anim_clip.h"

namespace {

// Clips of at most this many ticks average apart from the longer ones in
// the synchronised group's cycle length.
constexpr int32_t k_short_clip_ticks = 900;
constexpr float k_weight_epsilon = 1e-4f;
constexpr float k_layer_weight = 0.1f;  // a member this heavy lifts the top layer

int32_t add_ticks(int32_t a, int64_t b)
{
    return anim_clamp_int(int64_t{a} + b, INT32_MIN, INT32_MAX);
}

float blend_fraction(const anim_active_entry& e)
{
    if (e.blend_length <= 0) {
        return 1.0f;
    }
    return static_cast<float>(int64_t{e.blend_elapsed} - e.blend_start) / static_cast<float>(e.blend_length);
}

// The blend-weight state machine of a full advance by n ticks.
void update_weight(anim_active_entry* e, int32_t n)
{
    e->blend_elapsed = add_ticks(e->blend_elapsed, n);
    if (e->blend_state == ANIM_BLEND_IN) {
        float f = blend_fraction(*e);
        if (f >= 1.0f) {
            e->blend_state = ANIM_BLEND_FULL;
            f = 1.0f;
        }
        e->weight = f * e->target_weight;
        return;
    }
    if (e->blend_state == ANIM_BLEND_FULL) {
        if ((e->flags & (ANIM_FLAG_SYNCED | ANIM_FLAG_WRAP | ANIM_FLAG_NO_FADE)) != 0) {
            e->weight = e->target_weight;
            return;
        }
        const int32_t fade = anim_active_default_blend_out(*e);
        const int32_t left = anim_active_ticks_left(*e);
        if (fade < 1 || fade < left) {
            const bool standing = left == 0 && e->current_tick == e->previous_tick;
            e->weight = standing ? 0.0f : e->target_weight;
            return;
        }
        e->blend_start = left - fade;
        e->blend_length = fade;
        e->blend_elapsed = 0;
        e->blend_state = ANIM_BLEND_OUT;
        e->weight = e->target_weight * (1.0f - static_cast<float>(fade - left) / static_cast<float>(fade));
        return;
    }
    const float f = blend_fraction(*e);
    if (f >= 1.0f) {
        e->target_weight = 0.0f;
        e->weight = 0.0f;
    } else {
        e->weight = (1.0f - f) * e->target_weight;
    }
}

// Crossing bits of the triggers of the entry's clip passed in (low, high],
// or after a wrapped step outside [high, low].
void cross_triggers(anim_active_entry* e, int32_t low, int32_t high, bool wrapped)
{
    const anim_clip* const c = anim_clip_from_index(e->clip);
    if (c == nullptr) {
        return;
    }
    const int32_t count = c->trigger_count < ANIM_TRIGGER_SLOTS ? c->trigger_count : ANIM_TRIGGER_SLOTS;
    for (int32_t j = 0; j < count; ++j) {
        const int32_t t = c->triggers[j].tick;
        const bool crossed = (low < t && t <= high) || (wrapped && (t > low || t < high));
        if (crossed && ((e->trigger_bits >> (3 * j + 2)) & 1u) == 0) {
            e->trigger_bits |= uint64_t{3} << (3 * j);
        }
    }
}

// x split into whole ticks (truncated, saturated) and the fraction kept.
int32_t whole_ticks(double x, float* fraction)
{
    const int32_t d = anim_saturate_int(x);
    const double rest = x - static_cast<double>(d);
    *fraction = std::fabs(rest) < 1.0 ? static_cast<float>(rest) : 0.0f;
    return d;
}

void advance_unsynced(anim_rig_instance* inst, int32_t n, bool full)
{
    for (int32_t i = 0; i < inst->active_count; ++i) {
        anim_active_entry* const e = &inst->active[i];
        if ((e->flags & ANIM_FLAG_SYNCED) != 0) {
            continue;
        }
        anim_clip_count_play(e->clip, n);
        if (!anim_clip_is_playable(e->clip)) {
            e->target_weight = 0.0f;
            e->weight = 0.0f;
            continue;
        }
        if ((e->flags & ANIM_FLAG_ENDED) != 0) {
            e->target_weight = 0.0f;
            e->weight = 0.0f;
        }
        const bool reverse = (e->flags & ANIM_FLAG_REVERSE) != 0;
        if ((e->flags & ANIM_FLAG_FROZEN) == 0) {
            e->previous_tick = e->current_tick;
            const double x = static_cast<double>(static_cast<float>(n) * e->speed + e->tick_fraction);
            const int32_t d = whole_ticks(x, &e->tick_fraction);
            if (reverse) {
                e->current_tick = add_ticks(e->current_tick, -int64_t{d});
            } else {
                const int32_t t = add_ticks(e->current_tick, d);
                e->current_tick = t > 0 ? t : 0;
            }
        }
        const int32_t length = anim_active_length(*e);
        bool ended = false;
        if (reverse && e->current_tick < 0) {
            e->current_tick = 0;
            ended = true;
        } else if (!reverse && e->current_tick > length) {
            if ((e->flags & ANIM_FLAG_WRAP) != 0) {
                e->current_tick -= length;
            } else {
                e->current_tick = length;
                ended = true;
            }
        }
        if (!full) {
            continue;
        }
        update_weight(e, n);
        if (ended) {
            if (e->id == inst->primary_id) {
                inst->flags |= ANIM_INSTANCE_HOLD;
            } else {
                e->flags |= ANIM_FLAG_ENDED;
            }
        }
        // Only forward movement crosses: a reversed or wrapped step has
        // current below previous.
        if (e->weight > 0.0f) {
            cross_triggers(e, e->previous_tick, e->current_tick, false);
        }
    }
}

float fraction_of(float x)
{
    return x - std::floor(x);
}

void advance_synced(anim_rig_instance* inst, int32_t n, bool full)
{
    inst->previous_phase = inst->phase;
    int32_t top = -1;
    for (int32_t i = 0; i < inst->active_count; ++i) {
        anim_active_entry* const e = &inst->active[i];
        if ((e->flags & ANIM_FLAG_SYNCED) == 0) {
            continue;
        }
        if (full) {
            update_weight(e, n);
        } else if (n == 0 && e->blend_state == ANIM_BLEND_FULL) {
            e->weight = e->target_weight;
        }
        if (top < 0 || (e->weight > k_layer_weight && e->layer > top)) {
            top = e->layer;
        }
    }

    // The cycle length: the members of the top layer that each outweigh
    // every one counted before them, long and short clips averaged apart.
    float heaviest = 0.0f;
    float short_sum = 0.0f;
    float short_weight = 0.0f;
    float long_sum = 0.0f;
    float long_weight = 0.0f;
    anim_active_entry* dominant = nullptr;
    for (int32_t i = 0; i < inst->active_count; ++i) {
        anim_active_entry* const e = &inst->active[i];
        if ((e->flags & ANIM_FLAG_SYNCED) == 0 || !(e->weight > 0.0f) || !(e->weight > heaviest) ||
            (e->flags & (ANIM_FLAG_ADDITIVE | ANIM_FLAG_NO_CYCLE)) != 0 || e->layer != top) {
            continue;
        }
        if (!anim_clip_is_playable(e->clip)) {
            e->weight = 0.0f;
            continue;
        }
        heaviest = e->weight;
        const int32_t length = anim_active_length(*e);
        const float effective = static_cast<float>(length) * e->weight / e->speed;
        if (length <= k_short_clip_ticks) {
            short_sum += effective;
            short_weight += e->weight;
        } else {
            long_sum += effective;
            long_weight += e->weight;
        }
        dominant = e;
    }
    if (dominant == nullptr) {
        inst->phase = 0.0f;
        inst->previous_phase = 0.0f;
        return;
    }
    float cycle = 0.0f;
    if (std::fabs(long_weight) > k_weight_epsilon) {
        cycle = long_sum / long_weight;
    } else if (std::fabs(short_weight) > k_weight_epsilon) {
        cycle = short_sum / short_weight;
    }
    // A clip of no frames (or a speed of 0) gives no usable cycle: the
    // phase would step by an infinite amount.
    if (!std::isfinite(cycle) || cycle == 0.0f) {
        return;
    }
    float step = static_cast<float>(n) * inst->speed / cycle;
    step = std::isfinite(step) ? step - std::trunc(step) : 0.0f;
    inst->phase += step;

    bool same_offset = true;
    float offset = 0.0f;
    bool first = true;
    for (int32_t i = 0; i < inst->active_count; ++i) {
        const anim_active_entry& e = inst->active[i];
        if ((e.flags & ANIM_FLAG_SYNCED) != 0) {
            same_offset = same_offset && (first || e.phase_offset == offset);
            offset = first ? e.phase_offset : offset;
            first = false;
        }
    }
    if (same_offset) {
        inst->phase -= offset;
        inst->phase = inst->phase < 0.0f ? inst->phase + 1.0f : inst->phase;
        for (int32_t i = 0; i < inst->active_count; ++i) {
            if ((inst->active[i].flags & ANIM_FLAG_SYNCED) != 0) {
                inst->active[i].phase_offset = 0.0f;
            }
        }
    }
    bool wrapped = false;
    if (inst->phase >= 1.0f || inst->phase < 0.0f) {
        const float p = fraction_of(inst->phase);
        inst->phase = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
        wrapped = true;
    }

    for (int32_t i = 0; i < inst->active_count; ++i) {
        anim_active_entry* const e = &inst->active[i];
        if ((e->flags & ANIM_FLAG_SYNCED) == 0 || !(e->weight > 0.0f)) {
            continue;
        }
        anim_clip_count_play(e->clip, n);
        if (e->speed != 1.0f) {
            e->phase_offset = fraction_of(e->phase_offset - (e->speed - 1.0f) * step);
        }
        e->previous_tick = e->current_tick;
        const bool reverse = (e->flags & ANIM_FLAG_REVERSE) != 0;
        const int32_t length = anim_active_length(*e);
        if ((e->flags & ANIM_FLAG_FREE_RUN) != 0) {
            const double x = static_cast<double>(e->speed * static_cast<float>(n) + e->tick_fraction);
            const int32_t d = whole_ticks(x, &e->tick_fraction);
            e->current_tick = add_ticks(e->current_tick, reverse ? -int64_t{d} : int64_t{d});
            if (reverse && e->current_tick < 0) {
                e->current_tick = length;
            } else if (!reverse && e->current_tick > length) {
                e->current_tick = 0;
            }
        } else {
            e->current_tick = anim_active_tick_from_phase(inst, *e);
        }
        if (full && e == dominant) {
            const int32_t low = reverse ? e->current_tick : e->previous_tick;
            const int32_t high = reverse ? e->previous_tick : e->current_tick;
            cross_triggers(e, low, high, wrapped);
        }
    }
}

}  // namespace

void anim_active_advance(anim_rig_instance* inst, float seconds, bool full)
{
    if ((inst->flags & ANIM_INSTANCE_HOLD) != 0 || inst->active_count == 0) {
        for (int32_t i = 0; i < inst->active_count; ++i) {
            inst->active[i].previous_tick = inst->active[i].current_tick;
        }
        return;
    }
    if (full) {
        for (int32_t i = 0; i < inst->active_count; ++i) {
            inst->active[i].trigger_bits &= ~ANIM_TRIGGER_HIT_BITS;
        }
    }
    const double ticks = static_cast<double>(seconds * static_cast<float>(ANIM_TICKS_PER_SECOND));
    int32_t n = anim_saturate_int(ticks);
    const double rest = ticks - static_cast<double>(n);
    // A step past the int32 range carries nothing.
    float carried = inst->tick_remainder + (std::fabs(rest) < 1.0 ? static_cast<float>(rest) : 0.0f);
    if (carried >= 1.0f && n < INT32_MAX) {
        ++n;
        carried -= 1.0f;
    } else if (carried <= -1.0f && n > INT32_MIN) {
        --n;
        carried += 1.0f;
    }
    inst->tick_remainder = carried;

    bool any_synced = false;
    for (int32_t i = 0; i < inst->active_count; ++i) {
        any_synced = any_synced || (inst->active[i].flags & ANIM_FLAG_SYNCED) != 0;
    }
    if (any_synced) {
        advance_synced(inst, n, full);
    }
    advance_unsynced(inst, n, full);
    if (full) {
        for (int32_t i = inst->active_count - 1; i >= 0; --i) {
            if (inst->active[i].target_weight == 0.0f) {
                anim_active_remove(inst, i);
            }
        }
    }
}
