// Animation clips: the clip table (7,500 records found by name checksum),
// the trigger names and each clip's trigger occurrences, the link of loaded
// clip data (anim_clip_format.h) to a record, the samplers of its key streams
// and the clip queries.
//
// Clip data is checked whole when it is linked and never written: the record
// keeps the data, its size and the section offsets the check found, and every
// sampler reads through them. The data must stay loaded, unchanged, while it
// is linked. Data that fails a check is not linked (one refusal line names
// the clip and the check). Data of another version than 14 stays linked but
// is not playable: every query answers as for a clip without data.
//
// Threads: the table, the trigger list and the links are written on the main
// thread only, never while pose jobs run; the samplers and the queries only
// read and may run on any thread.
//
// Time: 4,800 ticks a second, 160 a frame.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

constexpr int32_t ANIM_CLIP_MAX = 7500;
constexpr int32_t ANIM_CLIP_INDEX_SLOTS = 15000;
constexpr int32_t ANIM_TRIGGER_OCCURRENCE_MAX = 7500;
constexpr int32_t ANIM_CLIP_TRIGGERS_MAX = 21;  // occurrences of one clip
constexpr int32_t ANIM_TRIGGER_NAME_MAX = 110;
constexpr int32_t ANIM_TRIGGER_NAME_SIZE = 32;  // 31 characters and the terminator

constexpr uint32_t ANIM_CLIP_HELD = 1u << 0;    // the record outlives its data
constexpr uint32_t ANIM_CLIP_TABLED = 1u << 3;  // registered through the animation tables

struct anim_trigger_occurrence {
    int32_t trigger;
    int32_t tick;
};

/// One clip record.
struct anim_clip {
    uint64_t data_size;
    uint32_t checksum;  // checksum_stri of the name; 0: a free record
    // Ticks played, summed over every instance playing the clip: pose jobs
    // add to it from several workers at once (relaxed atomic adds through
    // anim_clip_count_play), and it wraps.
    uint32_t play_counter;
    uint32_t flags;
    int32_t trigger_count;
    anim_trigger_occurrence* triggers;
    const uint8_t* data;  // the linked clip data, null when none
    // Found by the link's check (offsets from the data; CLIP_OFFSET_NONE
    // for none), valid while `playable`.
    bool playable;
    uint32_t map_offset;
    uint32_t root_offset;
    uint32_t track_offset;
    uint32_t curve_table_offset;
    uint32_t curve_count;
};

// ---- clip table ----

// Zeroes every record, empties the name index, the occurrence pool and the
// trigger names (start-up).
void anim_clip_table_clear();
// Drops every clip's data link and its held bit (shutdown).
void anim_clip_table_release();
// The clip index of the name, registered when new (with `checksum`, or the
// name's checksum when 0); -1 when all records are taken.
int32_t anim_clip_register(const char* name, uint32_t checksum, bool through_tables);
// Removes the checksum from the name index.
void anim_clip_unindex(uint32_t checksum);
// The record, null for an index that is negative or not below the number
// registered.
anim_clip* anim_clip_from_index(int32_t clip);
// The clip index of a name or a checksum, -1 when none.
int32_t anim_clip_find(const char* name);
int32_t anim_clip_find_by_checksum(uint32_t checksum);

// Adds an occurrence of a trigger at a frame (0..65535) to a clip. A clip's
// occurrences follow one another in the pool: false, with nothing added,
// once another clip's were added after them, and at any limit. True without
// adding when the clip already has it.
bool anim_clip_add_trigger(int32_t clip, int32_t trigger, int32_t frame);
// Trigger names (compared by their hash only): false for more than 31
// characters or a 111th name; true without change for a known hash.
bool anim_trigger_register(const char* name);
int32_t anim_trigger_find(const char* name);
int32_t anim_trigger_count();
// Tick of the n-th occurrence (from 0) of the trigger in the clip, -1 when
// none.
int32_t anim_clip_trigger_tick(int32_t trigger, int32_t clip, int32_t n);

// ---- clip data ----

// Links data of `size` bytes to the clip. The index when linked (also when
// the data is held or already linked: nothing changes then); -1 for no clip,
// for data that fails the check (nothing linked) and for another version
// than 14 (linked, not playable).
int32_t anim_clip_link_data(int32_t clip, const void* data, uint64_t size, bool hold);
// The same for the clip of a name.
int32_t anim_clip_set_data(const char* name, const void* data, uint64_t size, bool hold);
// When the data is not held: unindexes the clip and clears its size,
// checksum, play counter and link, and returns null; else the record.
anim_clip* anim_clip_drop_data(int32_t clip);
// When the data is not held, unlinks it.
void anim_clip_detach_data(int32_t clip);
bool anim_clip_is_loaded(int32_t clip);
bool anim_clip_has_data(int32_t clip);
bool anim_clip_is_tabled(int32_t clip);
// Linked version-14 data that passed the check.
bool anim_clip_is_playable(int32_t clip);
// Adds ticks to the clip's play counter (wrapping); any thread.
void anim_clip_count_play(int32_t clip, int32_t ticks);

// ---- clip queries (0 for a clip that is not playable) ----

int32_t anim_clip_duration_ticks(int32_t clip);
float anim_clip_length_seconds(int32_t clip);
// The same through a rig instance (0 when the handle names none).
float anim_clip_duration(int32_t handle, int32_t clip);
float anim_clip_blend_in_time(int32_t clip);
float anim_clip_blend_out_time(int32_t clip);
void anim_clip_blend_ticks(int32_t clip, int32_t* out_in, int32_t* out_out);
// The header's whole-clip root translation.
vector3 anim_clip_stored_motion(int32_t clip);
bool anim_clip_moves(int32_t clip);
// Heading of the whole-clip root rotation, radians.
float anim_clip_total_turn(int32_t clip);
// The curve table (null without curves) and a curve's value at a tick (0 for
// an index outside the table).
const uint8_t* anim_clip_curve_section(int32_t clip);
float anim_clip_curve_value(int32_t clip, int32_t curve, int32_t tick);
float anim_clip_root_weight(int32_t clip, int32_t tick);

// Root motion. R(t) and T(t) are the root track's sampled rotation and
// translation; "in the frame at t" is rotated by the inverse of R(t).
// Heading change from R(a) to R(b), ticks clamped to the clip.
float anim_clip_heading_change(int32_t clip, int32_t tick_a, int32_t tick_b);
// T(b) - T(a) (ticks clamped) in the frame at b (first) and at tick 0.
void anim_clip_root_translation_between(int32_t clip, int32_t tick_a, int32_t tick_b, vector3* out_at_b,
                                        vector3* out_at_start);
// T(b) - T(a) in the frame at a, ticks not clamped.
vector3 anim_clip_root_delta(int32_t clip, int32_t tick_a, int32_t tick_b);
// The first result above per second.
vector3 anim_clip_root_velocity(int32_t clip, int32_t tick_a, int32_t tick_b);
float anim_clip_motion_between(int32_t clip, float seconds_a, float seconds_b);
vector3 anim_clip_translation_between(int32_t clip, float seconds_a, float seconds_b);
vector3 anim_clip_average_velocity(int32_t clip, int32_t tick_a, int32_t tick_b);
// -1 and -1: the stored motion; else the translation from a (0 for -1) to b
// (the end for -1) in the frame at tick 0.
vector3 anim_clip_root_motion(int32_t clip, int32_t tick_a, int32_t tick_b);

// Quadrant-corrected polynomial atan2 (error below 1e-6 rad).
float atan2_poly(float y, float x);
