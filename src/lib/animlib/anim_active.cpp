#include "lib/animlib/anim_active.h"

#include <cmath>

#include "lib/animlib/anim_active_internal.h"
#include "lib/animlib/anim_clip.h"
#include "lib/animlib/anim_rig_instance.h"

namespace {

// Process-wide and unlocked: only plays take ids, on the main thread.
int32_t g_next_id = ANIM_FIRST_ID;

// The instance when it resolves and no pose job owns it: the gate of every
// call that writes entries or the instance's time.
anim_rig_instance* writable(int32_t handle)
{
    anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    return inst != nullptr && !anim_instance_pending(inst) ? inst : nullptr;
}

bool clip_exists(int32_t clip)
{
    const anim_clip* const c = anim_clip_from_index(clip);
    return c != nullptr && c->checksum != 0;
}

int32_t layer_of(uint32_t flags)
{
    for (int32_t layer = 1; layer <= 4; ++layer) {
        if ((flags & (ANIM_FLAG_LAYER_1 << (layer - 1))) != 0) {
            return layer;
        }
    }
    return 0;
}

// An entry for a new play of the clip: inserted after the last entry of a
// layer not above `layer`, or below nine entries none left, the entry of
// the lowest target weight under 100 taken over in its place. -1 when none.
int32_t take_entry(anim_rig_instance* inst, int32_t clip, int32_t layer)
{
    if (!anim_clip_is_playable(clip)) {
        return -1;
    }
    if (inst->active_count < ANIM_ACTIVE_MAX) {
        int32_t at = 0;
        for (int32_t i = 0; i < inst->active_count; ++i) {
            at = inst->active[i].layer <= layer ? i + 1 : at;
        }
        for (int32_t i = inst->active_count; i > at; --i) {
            inst->active[i] = inst->active[i - 1];
        }
        ++inst->active_count;
        anim_active_entry_clear(&inst->active[at]);
        return at;
    }
    int32_t lowest = -1;
    for (int32_t i = 0; i < inst->active_count; ++i) {
        const float w = inst->active[i].target_weight;
        if (w < ANIM_PROTECTED_WEIGHT && (lowest < 0 || w < inst->active[lowest].target_weight)) {
            lowest = i;
        }
    }
    if (lowest >= 0) {
        anim_active_entry& e = inst->active[lowest];
        e.previous_tick = 0;
        e.current_tick = 0;
        e.flags = 0;
        e.target_weight = 0.0f;
        e.weight = 0.0f;
        e.tick_fraction = 0.0f;
        // The old clip's trigger bits mean nothing to the new one.
        e.trigger_bits = 0;
    }
    return lowest;
}

int32_t blend_in_ticks(const anim_active_entry& e, float seconds)
{
    return seconds < 0.0f ? anim_active_default_blend_in(e) : anim_seconds_to_ticks(seconds);
}

void set_time(anim_active_entry* e, float seconds)
{
    const int64_t ticks = anim_seconds_to_ticks(seconds);
    const int64_t length = anim_active_length(*e);
    const int64_t t = (e->flags & ANIM_FLAG_REVERSE) != 0 ? length - ticks : ticks;
    e->current_tick = anim_clamp_int(t, -ANIM_TICKS_PER_FRAME, length);
    e->previous_tick = e->current_tick;
}

// Removes every live entry for which `drop` holds, last to first.
template <typename F>
void remove_where(anim_rig_instance* inst, F drop)
{
    for (int32_t i = inst->active_count - 1; i >= 0; --i) {
        if (drop(inst->active[i])) {
            anim_active_remove(inst, i);
        }
    }
}

void clear_primary(anim_rig_instance* inst)
{
    inst->primary_id = -1;
    inst->flags &= static_cast<uint8_t>(~ANIM_INSTANCE_HOLD);
}

// Starts the fade-out of an entry over b ticks.
void start_blend_out(anim_active_entry* e, int32_t b)
{
    const int32_t left = anim_active_ticks_left(*e);
    if (e->blend_state == ANIM_BLEND_OUT) {
        // A shorter fade takes over where the running one is; a longer one
        // would hold the entry longer than asked before.
        if (b < e->blend_length) {
            const float f = e->blend_length > 0 ? static_cast<float>(e->blend_elapsed - e->blend_start) /
                                                      static_cast<float>(e->blend_length)
                                                : 1.0f;
            e->blend_length = b;
            e->blend_elapsed = anim_saturate_int(static_cast<double>(e->blend_start) + static_cast<double>(f) * b);
        }
        return;
    }
    if (e->blend_state == ANIM_BLEND_IN) {
        float in = e->blend_length > 0
                       ? static_cast<float>(e->blend_elapsed - e->blend_start) / static_cast<float>(e->blend_length)
                       : 1.0f;
        in = in < 0.0f ? 0.0f : (in > 1.0f ? 1.0f : in);
        e->blend_elapsed = anim_saturate_int(static_cast<double>(b) * (1.0 - static_cast<double>(in)));
    } else {
        e->blend_elapsed = 0;
    }
    e->blend_start = 0;
    e->blend_length = left < b ? left : b;
    e->blend_state = ANIM_BLEND_OUT;
}

// The n-th occurrence (from 0) of the trigger in the clip: its slot, or -1.
int32_t occurrence_slot(const anim_clip* c, int32_t trigger, int32_t n)
{
    const int32_t count = c->trigger_count < ANIM_TRIGGER_SLOTS ? c->trigger_count : ANIM_TRIGGER_SLOTS;
    for (int32_t j = 0; j < count; ++j) {
        if (c->triggers[j].trigger == trigger && n-- == 0) {
            return j;
        }
    }
    return -1;
}

// Trigger bits of an old clip carried to a new one: the n-th occurrence of
// an id keeps its three bits at the new clip's n-th occurrence of that id.
uint64_t carry_trigger_bits(int32_t old_clip, int32_t new_clip, uint64_t bits)
{
    const anim_clip* const from = anim_clip_from_index(old_clip);
    const anim_clip* const to = anim_clip_from_index(new_clip);
    if (from == nullptr || to == nullptr) {
        return 0;
    }
    uint64_t out = 0;
    const int32_t count = from->trigger_count < ANIM_TRIGGER_SLOTS ? from->trigger_count : ANIM_TRIGGER_SLOTS;
    for (int32_t j = 0; j < count; ++j) {
        const int32_t id = from->triggers[j].trigger;
        int32_t n = 0;
        for (int32_t i = 0; i < j; ++i) {
            n += from->triggers[i].trigger == id ? 1 : 0;
        }
        const int32_t k = occurrence_slot(to, id, n);
        if (k >= 0) {
            out |= ((bits >> (3 * j)) & 7u) << (3 * k);
        }
    }
    return out;
}

}  // namespace

void anim_active_entry_clear(anim_active_entry* entry)
{
    *entry = anim_active_entry{};
    entry->id = -1;
    entry->clip = -1;
}

void anim_active_remove(anim_rig_instance* inst, int32_t index)
{
    if (index < 0 || index >= inst->active_count) {
        return;
    }
    if (inst->active[index].id == inst->primary_id) {
        clear_primary(inst);
    }
    for (int32_t i = index; i + 1 < inst->active_count; ++i) {
        inst->active[i] = inst->active[i + 1];
    }
    --inst->active_count;
    anim_active_entry_clear(&inst->active[inst->active_count]);
}

int32_t anim_active_take_id()
{
    const int32_t id = g_next_id >= ANIM_FIRST_ID && g_next_id <= ANIM_LAST_ID ? g_next_id : ANIM_FIRST_ID;
    g_next_id = id == ANIM_LAST_ID ? ANIM_FIRST_ID : id + 1;
    return id;
}

void anim_active_set_next_id(int32_t id)
{
    g_next_id = id;
}

int32_t anim_play(int32_t handle, int32_t clip, uint32_t flags, float start_seconds, float target_weight, float speed,
                  float blend_in_seconds, float blend_out_mode)
{
    anim_rig_instance* const inst = writable(handle);
    if (inst == nullptr || !clip_exists(clip) || inst->primary_id != -1 || !anim_finite(start_seconds) ||
        !anim_finite(target_weight) || !anim_finite(speed) || !anim_finite(blend_in_seconds) ||
        !anim_finite(blend_out_mode)) {
        return -1;
    }
    int32_t index = -1;
    if ((flags & ANIM_FLAG_NEW_ENTRY) == 0 && anim_clip_is_playable(clip)) {
        for (int32_t i = 0; i < inst->active_count; ++i) {
            const anim_active_entry& e = inst->active[i];
            index = e.clip == clip && (e.flags & ANIM_FLAG_SYNCED) == 0 ? i : index;
        }
        if (index >= 0) {
            inst->active[index].flags = 0;
        }
    }
    if (index < 0) {
        index = take_entry(inst, clip, layer_of(flags));
        if (index < 0) {
            return -1;
        }
    }
    anim_active_entry& e = inst->active[index];
    e.id = anim_active_take_id();
    e.clip = clip;
    e.flags |= flags;
    e.layer = layer_of(flags);
    e.target_weight = target_weight;
    e.speed = speed;
    e.blend_out_mode = blend_out_mode;
    e.blend_start = 0;
    e.blend_elapsed = 0;
    e.blend_length = blend_in_ticks(e, blend_in_seconds);
    e.blend_state = e.blend_length == 0 ? ANIM_BLEND_FULL : ANIM_BLEND_IN;
    set_time(&e, start_seconds);
    if ((flags & ANIM_FLAG_PRIMARY) != 0) {
        inst->primary_id = e.id;
    }
    e.trigger_bits = 0;
    return e.id << 4;
}

int32_t anim_play_synced(int32_t handle, int32_t clip, float target_weight, uint32_t flags, float speed,
                         float blend_in_seconds)
{
    anim_rig_instance* const inst = writable(handle);
    if (inst == nullptr || !clip_exists(clip) || !anim_finite(target_weight) || !anim_finite(speed) ||
        !anim_finite(blend_in_seconds)) {
        return -1;
    }
    flags |= ANIM_FLAG_SYNCED;
    int32_t index = -1;
    if ((flags & ANIM_FLAG_NEW_ENTRY) == 0 && anim_clip_is_playable(clip)) {
        for (int32_t i = 0; i < inst->active_count && index < 0; ++i) {
            index = inst->active[i].clip == clip ? i : -1;
        }
    }
    if (index < 0) {
        index = take_entry(inst, clip, layer_of(flags));
        if (index < 0) {
            return -1;
        }
        inst->active[index].id = anim_active_take_id();
    }
    anim_active_entry& e = inst->active[index];
    if (e.clip != clip) {
        e.speed = speed;
        e.clip = clip;
        e.phase_offset = (flags & ANIM_FLAG_PHASE_START) != 0 ? inst->phase : 0.0f;
    }
    e.flags = flags;
    e.layer = layer_of(flags);
    e.target_weight = target_weight > e.target_weight ? target_weight : e.target_weight;
    e.blend_start = 0;
    e.blend_elapsed = 0;
    e.blend_length = blend_in_ticks(e, blend_in_seconds);
    if ((flags & ANIM_FLAG_FREE_RUN) == 0) {
        e.current_tick = anim_active_tick_from_phase(inst, e);
    }
    e.previous_tick = e.current_tick;
    e.blend_state = e.blend_length == 0 ? ANIM_BLEND_FULL : ANIM_BLEND_IN;
    return e.id << 4;
}

void anim_stop(int32_t handle, int32_t anim, float blend_out_seconds)
{
    anim_rig_instance* const inst = writable(handle);
    anim_active_entry* const e = inst != nullptr ? anim_active_find(inst, anim) : nullptr;
    if (e == nullptr || !clip_exists(e->clip) || !anim_finite(blend_out_seconds)) {
        return;
    }
    if (e->id == inst->primary_id) {
        clear_primary(inst);
    }
    if (blend_out_seconds <= 0.0f) {
        e->target_weight = 0.0f;
    } else {
        start_blend_out(e, anim_seconds_to_ticks(blend_out_seconds));
    }
    remove_where(inst, [](const anim_active_entry& x) { return x.target_weight == 0.0f; });
}

int32_t anim_crossfade(int32_t handle, int32_t anim, int32_t clip, float seconds)
{
    anim_rig_instance* const inst = writable(handle);
    const anim_active_entry* const found = inst != nullptr ? anim_active_find(inst, anim) : nullptr;
    if (found == nullptr || !clip_exists(found->clip) || found->blend_state == ANIM_BLEND_OUT ||
        !anim_finite(seconds)) {
        return -1;
    }
    // The play may move or take over the old entry: work from a copy and
    // look the old one up again afterwards. A cross-fade to the same clip
    // takes a new entry rather than reusing the old one.
    const anim_active_entry old = *found;
    const uint32_t extra = clip == old.clip ? ANIM_FLAG_NEW_ENTRY : 0;
    const int32_t fresh = anim_play(handle, clip, old.flags | extra, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    anim_active_entry* const e = anim_active_find(inst, fresh);
    if (e == nullptr) {
        return -1;
    }
    e->previous_tick = old.previous_tick;
    e->current_tick = old.current_tick;
    e->flags = old.flags;
    e->layer = old.layer;
    e->speed = old.speed;
    e->phase_offset = old.phase_offset;
    e->target_weight = old.target_weight;
    e->weight = old.weight;
    e->tick_fraction = old.tick_fraction;
    e->blend_out_mode = old.blend_out_mode;
    e->blend_elapsed = old.blend_elapsed;
    e->trigger_bits = carry_trigger_bits(old.clip, clip, old.trigger_bits);
    e->blend_start = e->current_tick;
    e->blend_length = anim_seconds_to_ticks(seconds);
    e->blend_state = ANIM_BLEND_IN;
    if (anim_active_entry* const before = anim_active_find(inst, anim)) {
        start_blend_out(before, anim_seconds_to_ticks(seconds));
    }
    return fresh;
}

void anim_remove_marked_anims(int32_t handle, bool remove_now)
{
    anim_rig_instance* const inst = writable(handle);
    if (inst == nullptr) {
        return;
    }
    if (remove_now) {
        remove_where(inst, [](const anim_active_entry& x) { return (x.flags & ANIM_FLAG_SYNCED) != 0; });
        return;
    }
    for (int32_t i = 0; i < inst->active_count; ++i) {
        anim_active_entry& e = inst->active[i];
        if ((e.flags & ANIM_FLAG_SYNCED) != 0) {
            e.target_weight = 0.0f;
            e.weight = 0.0f;
        }
    }
}

void anim_remove_unmarked_anims(int32_t handle)
{
    anim_rig_instance* const inst = writable(handle);
    if (inst == nullptr) {
        return;
    }
    clear_primary(inst);
    remove_where(inst, [](const anim_active_entry& x) { return (x.flags & ANIM_FLAG_SYNCED) == 0; });
}

// ---- setters ----

namespace {

// The entry of a writable instance, or null.
anim_active_entry* writable_entry(int32_t handle, int32_t anim, anim_rig_instance** out_inst = nullptr)
{
    anim_rig_instance* const inst = writable(handle);
    if (out_inst != nullptr) {
        *out_inst = inst;
    }
    return inst != nullptr ? anim_active_find(inst, anim) : nullptr;
}

}  // namespace

void anim_set_time(int32_t handle, int32_t anim, float seconds)
{
    anim_active_entry* const e = writable_entry(handle, anim);
    if (e != nullptr && anim_finite(seconds)) {
        set_time(e, seconds);
    }
}

void anim_set_time_direct(anim_rig_instance* inst, int32_t anim, float seconds)
{
    anim_active_entry* const e =
        inst != nullptr && !anim_instance_pending(inst) ? anim_active_find(inst, anim) : nullptr;
    if (e != nullptr && anim_finite(seconds)) {
        set_time(e, seconds);
    }
}

void anim_set_previous_time(int32_t handle, int32_t anim, float seconds)
{
    anim_active_entry* const e = writable_entry(handle, anim);
    if (e == nullptr || !anim_finite(seconds)) {
        return;
    }
    const int64_t ticks = anim_seconds_to_ticks(seconds);
    const int64_t length = anim_active_length(*e);
    e->previous_tick = anim_clamp_int((e->flags & ANIM_FLAG_REVERSE) != 0 ? length - ticks : ticks, 0, length);
}

void anim_set_frame(int32_t handle, int32_t anim, float frame)
{
    anim_active_entry* const e = writable_entry(handle, anim);
    if (e != nullptr && anim_finite(frame)) {
        e->current_tick =
            anim_saturate_int(static_cast<double>(frame / 30.0f * static_cast<float>(ANIM_TICKS_PER_SECOND)));
    }
}

void anim_set_target_weight(int32_t handle, int32_t anim, float weight)
{
    anim_active_entry* const e = writable_entry(handle, anim);
    if (e != nullptr && anim_finite(weight)) {
        e->target_weight = weight;
    }
}

void anim_set_anim_speed(int32_t handle, int32_t anim, float speed)
{
    anim_active_entry* const e = writable_entry(handle, anim);
    if (e != nullptr && anim_finite(speed)) {
        e->speed = speed;
    }
}

void anim_set_phase_offset(int32_t handle, int32_t anim, float offset)
{
    anim_rig_instance* inst = nullptr;
    anim_active_entry* const e = writable_entry(handle, anim, &inst);
    if (e != nullptr && anim_finite(offset)) {
        e->phase_offset = offset;
        e->current_tick = anim_active_tick_from_phase(inst, *e);
        e->previous_tick = e->current_tick;
    }
}

void anim_align_phase(int32_t handle, int32_t anim, float phase)
{
    anim_rig_instance* inst = nullptr;
    anim_active_entry* const e = writable_entry(handle, anim, &inst);
    if (e != nullptr && anim_finite(phase)) {
        const float offset = inst->phase - phase;
        e->phase_offset = offset < 0.0f ? offset + 1.0f : offset;
        e->current_tick = anim_active_tick_from_phase(inst, *e);
        e->previous_tick = e->current_tick;
    }
}

void anim_add_flags(int32_t handle, int32_t anim, uint32_t bits)
{
    anim_active_entry* const e = writable_entry(handle, anim);
    if (e != nullptr) {
        e->flags |= bits;
    }
}

void anim_set_trigger_bits(int32_t handle, int32_t anim, int32_t trigger, int32_t now, int32_t since_start,
                           int32_t suppressed)
{
    anim_active_entry* const e = writable_entry(handle, anim);
    if (e == nullptr || trigger < 0 || trigger >= ANIM_TRIGGER_SLOTS) {
        return;
    }
    const uint64_t bits = (now != 0 ? 1u : 0u) | (since_start != 0 ? 2u : 0u) | (suppressed != 0 ? 4u : 0u);
    e->trigger_bits |= bits << (3 * trigger);
}

void anim_clear_trigger_hits(int32_t handle)
{
    anim_rig_instance* const inst = writable(handle);
    if (inst == nullptr) {
        return;
    }
    for (int32_t i = 0; i < inst->active_count; ++i) {
        inst->active[i].trigger_bits &= ~ANIM_TRIGGER_HIT_BITS;
    }
}

void anim_set_phase(int32_t handle, float phase)
{
    anim_rig_instance* const inst = writable(handle);
    if (inst != nullptr && anim_finite(phase)) {
        inst->phase = phase < 0.0f ? 0.0f : (phase > 1.0f ? 1.0f : phase);
    }
}

void anim_set_speed(int32_t handle, float rate)
{
    anim_rig_instance* const inst = writable(handle);
    if (inst != nullptr && anim_finite(rate)) {
        inst->speed = rate;
    }
}

void anim_advance_time(int32_t handle, float seconds)
{
    anim_rig_instance* const inst = writable(handle);
    if (inst != nullptr && anim_finite(seconds)) {
        anim_active_advance(inst, seconds, true);
    }
}
