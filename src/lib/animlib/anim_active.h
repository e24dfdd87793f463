// Active animations: the up to nine clips a rig instance plays at once, the
// operations that start, re-time, re-weight and stop them, the time advance
// with its blend-weight state machine, the shared phase of the synchronised
// (looping locomotion) group and the three trigger bits per clip trigger.
//
// Time is counted in ticks: 4,800 a second, 160 a frame of 30 a second.
// An active animation is named by a handle, its id shifted left by 4 (-1
// for none); ids come from one process-wide counter (500 .. 134,217,727,
// then 500 again).
//
// Every call takes the rig instance handle first (anim_get_active_anims
// last); a handle that does not resolve makes it a no-op answering -1, 0,
// false or null. Main thread only, outside the window between
// anim_pose_jobs_kick and anim_pose_jobs_finish for an instance with a
// job: while that job is pending every call that writes entries or the
// instance's time refuses (-1 or nothing), and queries assert in debug
// builds. Non-finite times, speeds, weights and phases are refused (plays
// answer -1, setters change nothing); every conversion to ticks saturates.
#pragma once

#include <cstdint>

constexpr int32_t ANIM_ACTIVE_MAX = 9;
constexpr int32_t ANIM_TICKS_PER_SECOND = 4800;
constexpr int32_t ANIM_TICKS_PER_FRAME = 160;
constexpr int32_t ANIM_FIRST_ID = 500;
constexpr int32_t ANIM_LAST_ID = 134217727;  // the largest id whose handle fits
constexpr int32_t ANIM_TRIGGER_SLOTS = 21;   // three bits each in 64
// Target weights at or above this keep an entry from being taken over.
constexpr float ANIM_PROTECTED_WEIGHT = 100.0f;

// Entry flags.
constexpr uint32_t ANIM_FLAG_SYNCED = 0x1;         // shares the instance's phase
constexpr uint32_t ANIM_FLAG_WRAP = 0x2;           // a non-synchronised entry loops
constexpr uint32_t ANIM_FLAG_REVERSE = 0x4;        // plays from the end toward 0
constexpr uint32_t ANIM_FLAG_PRIMARY = 0x8;        // on play: the instance's primary
constexpr uint32_t ANIM_FLAG_LAYER_1 = 0x10;       // 0x10 .. 0x80: layers 1 .. 4,
constexpr uint32_t ANIM_FLAG_LAYER_4 = 0x80;       // the lowest set bit wins
constexpr uint32_t ANIM_FLAG_PHASE_START = 0x100;  // synchronised play: offset = phase
constexpr uint32_t ANIM_FLAG_ENDED = 0x200;        // removed at the next advance
constexpr uint32_t ANIM_FLAG_NEW_ENTRY = 0x400;    // never reuse an entry
constexpr uint32_t ANIM_FLAG_NO_FADE = 0x800;      // no automatic fade-out at the end
constexpr uint32_t ANIM_FLAG_ADDITIVE = 0x2000;
constexpr uint32_t ANIM_FLAG_SNAP = 0x10000;      // sampled at whole frames
constexpr uint32_t ANIM_FLAG_FREE_RUN = 0x20000;  // synchronised, own speed
constexpr uint32_t ANIM_FLAG_NO_CYCLE = 0x40000;  // left out of the cycle length
constexpr uint32_t ANIM_FLAG_FROZEN = 0x100000;   // ticks do not advance

// Blend states.
constexpr int32_t ANIM_BLEND_IN = 0;
constexpr int32_t ANIM_BLEND_FULL = 1;
constexpr int32_t ANIM_BLEND_OUT = 2;

/// One active animation entry; the first `active count` entries of an
/// instance are live. New entries go in after the last entry of a layer not
/// above theirs; a reused or taken-over entry keeps its place.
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
    // Trigger j of the clip (its j-th occurrence) at bits 3j (crossed in
    // the latest advance), 3j + 1 (crossed since the start) and 3j + 2
    // (suppressed: crossings are ignored).
    uint64_t trigger_bits;
    float blend_out_mode;  // negative: fade out at the clip end by its default
    int32_t blend_start;   // ticks
    int32_t blend_length;
    int32_t blend_elapsed;
    int32_t blend_state;  // ANIM_BLEND_IN, _FULL, _OUT
};

struct anim_rig_instance;

// A free entry: zeroed, id and clip -1.
void anim_active_entry_clear(anim_active_entry* entry);
// Removes live entry `index` of the instance, moving the later ones down
// (the primary id and the hold bit are cleared when it was the primary); an
// index outside the live entries does nothing.
void anim_active_remove(anim_rig_instance* inst, int32_t index);

// ---- starting and stopping ----

// Plays a clip: -1 when the clip does not exist or is not playable, a
// primary is set, or no entry could be had; else the handle. Unless
// ANIM_FLAG_NEW_ENTRY, the last non-synchronised entry of the clip is
// reused. A negative blend-in takes the clip's default.
int32_t anim_play(int32_t handle, int32_t clip, uint32_t flags, float start_seconds, float target_weight, float speed,
                  float blend_in_seconds, float blend_out_mode);
// Plays a clip in the synchronised group (ANIM_FLAG_SYNCED is added);
// unless ANIM_FLAG_NEW_ENTRY, the first entry of the clip is reused with
// its id. -1 as anim_play (without the primary rule).
int32_t anim_play_synced(int32_t handle, int32_t clip, float target_weight, uint32_t flags, float speed,
                         float blend_in_seconds);
// Fades an animation out over the time (0 or less: removed now).
void anim_stop(int32_t handle, int32_t anim, float blend_out_seconds);
// Hands an animation over to a new clip over the time: the new handle, or
// -1 (absent, its clip gone, already blending out, or the play refused).
int32_t anim_crossfade(int32_t handle, int32_t anim, int32_t clip, float seconds);
// Every synchronised entry removed now, or given target and weight 0.
void anim_remove_marked_anims(int32_t handle, bool remove_now);
// Clears the primary and the hold bit; removes every non-synchronised entry.
void anim_remove_unmarked_anims(int32_t handle);

// ---- re-timing and re-weighting one animation ----

void anim_set_time(int32_t handle, int32_t anim, float seconds);
// anim_set_time on an instance already resolved.
void anim_set_time_direct(anim_rig_instance* inst, int32_t anim, float seconds);
void anim_set_previous_time(int32_t handle, int32_t anim, float seconds);
void anim_set_frame(int32_t handle, int32_t anim, float frame);
void anim_set_target_weight(int32_t handle, int32_t anim, float weight);
void anim_set_anim_speed(int32_t handle, int32_t anim, float speed);
void anim_set_phase_offset(int32_t handle, int32_t anim, float offset);
void anim_align_phase(int32_t handle, int32_t anim, float phase);
void anim_add_flags(int32_t handle, int32_t anim, uint32_t bits);
// Sets (never clears) the three bits of trigger slot 0..20; each value is
// taken as true when not 0. Other slots are ignored.
void anim_set_trigger_bits(int32_t handle, int32_t anim, int32_t trigger, int32_t now, int32_t since_start,
                           int32_t suppressed);
void anim_clear_trigger_hits(int32_t handle);

// ---- the instance's time ----

void anim_set_phase(int32_t handle, float phase);
float anim_get_phase(int32_t handle);
void anim_set_speed(int32_t handle, float rate);
// A full advance by the time: ticks, weights, triggers, removals.
void anim_advance_time(int32_t handle, float seconds);

// ---- queries (0, -1 or false for an absent animation unless said) ----

bool anim_is_playing(int32_t handle, int32_t anim);
bool anim_is_blending_out(int32_t handle, int32_t anim);
bool anim_is_synced(int32_t handle, int32_t anim);
// The same, but true when the instance does not resolve.
bool anim_is_synced_or_unbound(int32_t handle, int32_t anim);
// True without an instance; false for a synchronised entry; else whether
// no time is left (true when absent).
bool anim_is_done(int32_t handle, int32_t anim);
int32_t anim_get_anim_clip(int32_t handle, int32_t anim);
bool anim_get_anim_ticks(int32_t handle, int32_t anim, int32_t* out_previous, int32_t* out_current);
float anim_get_weight(int32_t handle, int32_t anim);
float anim_get_phase_offset(int32_t handle, int32_t anim);
// The group rate for a synchronised entry, else the entry's speed.
float anim_get_speed(int32_t handle, int32_t anim);
int32_t anim_get_primary(int32_t handle);
// The live handles in list order, at most `maximum` (which must be 0..9,
// else false).
bool anim_get_active_anims(int32_t* out, int32_t* out_count, int32_t maximum, int32_t handle);
int32_t anim_anim_count(int32_t handle);
float anim_time_elapsed(int32_t handle, int32_t anim);
int32_t anim_anim_frame(int32_t handle, int32_t anim);
float anim_time_left(int32_t handle, int32_t anim);
bool anim_reached_frame(int32_t handle, int32_t anim, int32_t frame);
bool anim_clip_has_trigger(int32_t handle, int32_t anim, int32_t trigger);
// Whether that occurrence (counted per clip from 0; -1 for any) of the
// trigger id has its since-start bit in the animation (-1: any entry).
bool anim_trigger_reached(int32_t handle, int32_t trigger, int32_t anim, int32_t occurrence);
// The same with the crossed-in-the-latest-advance bit.
bool anim_trigger_hit(int32_t handle, int32_t trigger, int32_t anim, int32_t occurrence);
// Set since-start bits of the id over the animation (-1: every entry).
int32_t anim_trigger_count(int32_t handle, int32_t trigger, int32_t anim);
bool anim_trigger_passed(int32_t handle, int32_t anim, int32_t trigger);
float anim_time_to_trigger(int32_t handle, int32_t trigger, int32_t anim);
