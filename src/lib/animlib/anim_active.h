// Active animations: the up to nine clips a rig instance plays at once. For
// now only the entries themselves and their removal; playback, timing,
// weights and triggers come with the clip table.
#pragma once

#include <cstdint>

constexpr int32_t ANIM_ACTIVE_MAX = 9;

/// One active animation entry; the first `active count` entries of an
/// instance are live, kept in layer order.
struct anim_active_entry {
    int32_t id;  // -1 in a free entry
    int32_t clip;
    int32_t previous_tick;
    int32_t current_tick;
    uint32_t flags;
    int32_t layer;  // 0..4
    float speed;
    float phase_offset;   // against the shared phase, 0..1
    float target_weight;  // 100 or more: never evicted; 0: remove
    float weight;
    float tick_fraction;
    uint64_t trigger_bits;  // three bits per trigger
    float blend_out_mode;
    int32_t blend_start;  // ticks
    int32_t blend_length;
    int32_t blend_elapsed;
    int32_t blend_state;  // 0 in, 1 full, 2 out
};

struct anim_rig_instance;

// A free entry: zeroed, clip -1.
void anim_active_entry_clear(anim_active_entry* entry);
// Removes live entry `index` of the instance, moving the later ones down;
// an index outside the live entries does nothing.
void anim_active_remove(anim_rig_instance* inst, int32_t index);
