// The queries of the active animations, and the entry helpers the other
// files share.
#include <cassert>

#include "lib/animlib/anim_active.h"
#include "lib/animlib/anim_active_internal.h"
#include "lib/animlib/anim_clip.h"

namespace {

// The instance for a query; reading one whose pose job is pending is the
// caller's error (the job is writing it).
const anim_rig_instance* readable(int32_t handle)
{
    anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    assert(inst == nullptr || !anim_instance_pending(inst));
    return inst;
}

const anim_active_entry* find(int32_t handle, int32_t anim)
{
    const anim_rig_instance* const inst = readable(handle);
    return inst != nullptr ? anim_active_find(const_cast<anim_rig_instance*>(inst), anim) : nullptr;
}

// Bits of one kind (0 crossed now, 1 since start) of the trigger id's
// occurrences in the entry: occurrence -1 for any. Counted, or whether any.
int32_t trigger_bits_of(const anim_active_entry& e, int32_t trigger, int32_t occurrence, int32_t bit)
{
    const anim_clip* const c = anim_clip_from_index(e.clip);
    if (c == nullptr) {
        return 0;
    }
    const int32_t count = c->trigger_count < ANIM_TRIGGER_SLOTS ? c->trigger_count : ANIM_TRIGGER_SLOTS;
    int32_t n = 0;
    int32_t set = 0;
    for (int32_t j = 0; j < count; ++j) {
        if (c->triggers[j].trigger != trigger) {
            continue;
        }
        if (occurrence < 0 || occurrence == n) {
            set += ((e.trigger_bits >> (3 * j + bit)) & 1u) != 0 ? 1 : 0;
        }
        ++n;
    }
    return set;
}

// Over the animation, or every live entry for -1.
int32_t trigger_bits_over(int32_t handle, int32_t trigger, int32_t anim, int32_t occurrence, int32_t bit)
{
    const anim_rig_instance* const inst = readable(handle);
    if (inst == nullptr || trigger < 0 || trigger >= anim_trigger_count()) {
        return 0;
    }
    int32_t set = 0;
    for (int32_t i = 0; i < inst->active_count; ++i) {
        const anim_active_entry& e = inst->active[i];
        if (anim == -1 || (anim >> 4) == e.id) {
            set += trigger_bits_of(e, trigger, occurrence, bit);
            if (anim != -1) {
                break;
            }
        }
    }
    return set;
}

int32_t elapsed_ticks(const anim_active_entry& e)
{
    const int64_t t =
        (e.flags & ANIM_FLAG_REVERSE) != 0 ? int64_t{anim_active_length(e)} - e.current_tick : int64_t{e.current_tick};
    return anim_clamp_int(t, 0, INT32_MAX);
}

}  // namespace

// ---- shared helpers ----

int32_t anim_active_index(const anim_rig_instance* inst, int32_t anim)
{
    const int32_t id = anim >> 4;
    for (int32_t i = 0; i < inst->active_count; ++i) {
        if (inst->active[i].id == id) {
            return i;
        }
    }
    return -1;
}

anim_active_entry* anim_active_find(anim_rig_instance* inst, int32_t anim)
{
    const int32_t i = anim_active_index(inst, anim);
    return i >= 0 ? &inst->active[i] : nullptr;
}

int32_t anim_active_length(const anim_active_entry& e)
{
    return anim_clip_duration_ticks(e.clip);
}

int32_t anim_active_ticks_left(const anim_active_entry& e)
{
    const int64_t left =
        (e.flags & ANIM_FLAG_REVERSE) != 0 ? int64_t{e.current_tick} : int64_t{anim_active_length(e)} - e.current_tick;
    return anim_clamp_int(left, 0, INT32_MAX);
}

int32_t anim_active_default_blend_in(const anim_active_entry& e)
{
    int32_t in = 0;
    int32_t out = 0;
    anim_clip_blend_ticks(e.clip, &in, &out);
    if ((e.flags & ANIM_FLAG_REVERSE) != 0) {
        return e.blend_out_mode < 0.0f ? out : 0;
    }
    return in;
}

int32_t anim_active_default_blend_out(const anim_active_entry& e)
{
    int32_t in = 0;
    int32_t out = 0;
    anim_clip_blend_ticks(e.clip, &in, &out);
    if ((e.flags & ANIM_FLAG_REVERSE) != 0) {
        return in;
    }
    return e.blend_out_mode < 0.0f ? out : 0;
}

int32_t anim_active_tick_from_phase(const anim_rig_instance* inst, const anim_active_entry& e)
{
    float p = inst->phase - e.phase_offset;
    // A phase or offset that is not finite counts as 0.
    p = std::isfinite(p) ? p : 0.0f;
    p = p < 0.0f ? p + 1.0f : (p > 1.0f ? p - 1.0f : p);
    if ((e.flags & ANIM_FLAG_REVERSE) != 0) {
        p = 1.0f - p;
    }
    return anim_saturate_int(std::floor(static_cast<double>(static_cast<float>(anim_active_length(e)) * p)));
}

// ---- queries ----

bool anim_is_playing(int32_t handle, int32_t anim)
{
    return find(handle, anim) != nullptr;
}

bool anim_is_blending_out(int32_t handle, int32_t anim)
{
    const anim_active_entry* const e = find(handle, anim);
    return e != nullptr && e->blend_state == ANIM_BLEND_OUT;
}

bool anim_is_synced(int32_t handle, int32_t anim)
{
    const anim_active_entry* const e = anim != -1 ? find(handle, anim) : nullptr;
    return e != nullptr && (e->flags & ANIM_FLAG_SYNCED) != 0;
}

bool anim_is_synced_or_unbound(int32_t handle, int32_t anim)
{
    if (readable(handle) == nullptr) {
        return true;
    }
    const anim_active_entry* const e = find(handle, anim);
    return e != nullptr && (e->flags & ANIM_FLAG_SYNCED) != 0;
}

bool anim_is_done(int32_t handle, int32_t anim)
{
    if (readable(handle) == nullptr) {
        return true;
    }
    const anim_active_entry* const e = find(handle, anim);
    if (e != nullptr && (e->flags & ANIM_FLAG_SYNCED) != 0) {
        return false;
    }
    return anim_time_left(handle, anim) == 0.0f;
}

int32_t anim_get_anim_clip(int32_t handle, int32_t anim)
{
    const anim_active_entry* const e = find(handle, anim);
    return e != nullptr ? e->clip : -1;
}

bool anim_get_anim_ticks(int32_t handle, int32_t anim, int32_t* out_previous, int32_t* out_current)
{
    const anim_active_entry* const e = find(handle, anim);
    *out_previous = e != nullptr ? e->previous_tick : 0;
    *out_current = e != nullptr ? e->current_tick : 0;
    return e != nullptr;
}

float anim_get_weight(int32_t handle, int32_t anim)
{
    const anim_active_entry* const e = find(handle, anim);
    return e != nullptr ? e->weight : 0.0f;
}

float anim_get_phase_offset(int32_t handle, int32_t anim)
{
    const anim_active_entry* const e = find(handle, anim);
    return e != nullptr ? e->phase_offset : 0.0f;
}

float anim_get_speed(int32_t handle, int32_t anim)
{
    const anim_rig_instance* const inst = readable(handle);
    const anim_active_entry* const e = find(handle, anim);
    if (e == nullptr) {
        return 0.0f;
    }
    return (e->flags & ANIM_FLAG_SYNCED) != 0 ? inst->speed : e->speed;
}

int32_t anim_get_primary(int32_t handle)
{
    const anim_rig_instance* const inst = readable(handle);
    return inst != nullptr && inst->primary_id != -1 ? inst->primary_id << 4 : -1;
}

float anim_get_phase(int32_t handle)
{
    const anim_rig_instance* const inst = readable(handle);
    return inst != nullptr ? inst->phase : 0.0f;
}

bool anim_get_active_anims(int32_t* out, int32_t* out_count, int32_t maximum, int32_t handle)
{
    const anim_rig_instance* const inst = readable(handle);
    *out_count = 0;
    if (inst == nullptr || maximum < 0 || maximum > ANIM_ACTIVE_MAX) {
        return false;
    }
    for (int32_t i = 0; i < inst->active_count && *out_count < maximum; ++i) {
        out[(*out_count)++] = inst->active[i].id << 4;
    }
    return true;
}

int32_t anim_anim_count(int32_t handle)
{
    const anim_rig_instance* const inst = readable(handle);
    return inst != nullptr ? inst->active_count : 0;
}

float anim_time_elapsed(int32_t handle, int32_t anim)
{
    const anim_active_entry* const e = find(handle, anim);
    return e != nullptr ? static_cast<float>(elapsed_ticks(*e)) / static_cast<float>(ANIM_TICKS_PER_SECOND) : 0.0f;
}

int32_t anim_anim_frame(int32_t handle, int32_t anim)
{
    const anim_active_entry* const e = find(handle, anim);
    return e != nullptr ? static_cast<int32_t>(static_cast<float>(elapsed_ticks(*e)) * 0.00625f) : 0;
}

float anim_time_left(int32_t handle, int32_t anim)
{
    const anim_active_entry* const e = find(handle, anim);
    if (e == nullptr || !anim_clip_is_playable(e->clip)) {
        return 0.0f;
    }
    return static_cast<float>(anim_active_ticks_left(*e)) / static_cast<float>(ANIM_TICKS_PER_SECOND);
}

bool anim_reached_frame(int32_t handle, int32_t anim, int32_t frame)
{
    const anim_active_entry* const e = find(handle, anim);
    return e != nullptr && int64_t{e->current_tick} >= int64_t{frame} * ANIM_TICKS_PER_FRAME;
}

bool anim_clip_has_trigger(int32_t handle, int32_t anim, int32_t trigger)
{
    const anim_active_entry* const e = find(handle, anim);
    return e != nullptr && anim_clip_trigger_tick(trigger, e->clip, 0) >= 0;
}

bool anim_trigger_reached(int32_t handle, int32_t trigger, int32_t anim, int32_t occurrence)
{
    return trigger_bits_over(handle, trigger, anim, occurrence, 1) > 0;
}

bool anim_trigger_hit(int32_t handle, int32_t trigger, int32_t anim, int32_t occurrence)
{
    return trigger_bits_over(handle, trigger, anim, occurrence, 0) > 0;
}

int32_t anim_trigger_count(int32_t handle, int32_t trigger, int32_t anim)
{
    return trigger_bits_over(handle, trigger, anim, -1, 1);
}

bool anim_trigger_passed(int32_t handle, int32_t anim, int32_t trigger)
{
    const anim_active_entry* const e = find(handle, anim);
    if (e == nullptr || e->current_tick < 0) {
        return false;
    }
    const int32_t t = anim_clip_trigger_tick(trigger, e->clip, 0);
    if (t < 0) {
        return false;
    }
    return (e->flags & ANIM_FLAG_REVERSE) != 0 ? e->current_tick <= t : e->current_tick >= t;
}

float anim_time_to_trigger(int32_t handle, int32_t trigger, int32_t anim)
{
    const anim_active_entry* const e = find(handle, anim);
    const anim_clip* const c = e != nullptr ? anim_clip_from_index(e->clip) : nullptr;
    if (c == nullptr) {
        return 0.0f;
    }
    int32_t last = -1;
    for (int32_t j = 0; j < c->trigger_count; ++j) {
        last = c->triggers[j].trigger == trigger ? c->triggers[j].tick : last;
    }
    if (last < 0 || e->speed == 0.0f) {
        return 0.0f;
    }
    const float ticks = static_cast<float>(int64_t{last} - e->current_tick);
    const float seconds = ticks / e->speed / static_cast<float>(ANIM_TICKS_PER_SECOND);
    return (e->flags & ANIM_FLAG_REVERSE) != 0 ? -seconds : seconds;
}
