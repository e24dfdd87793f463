// The library's global data that the other audio code consults: the values
// of "audio_settings.xtbl", the listener, the environment box behind the
// auxiliary sends, the occlusion list and the stop-event table of the audio
// info files.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

struct audiolib_audio_settings {
    float speed_of_sound = 0;
    float doppler_multiplier = 0;
    float health_adjust_rate = 0;
    bool loaded = false;
};

struct audiolib_environment {
    vector3 box_min;
    vector3 box_max;
    uint32_t environment_bus;
    float environment_level;
    uint32_t send1_bus;
    float send1_level;
    uint32_t send2_bus;
    float send2_level;
};

struct audiolib_occlusion_entry {
    uint32_t object_id;
    vector3 position;
};

constexpr uint32_t AUDIOLIB_OCCLUSION_LIST_SIZE = 100;
constexpr const char* AUDIOLIB_AUDIO_INFO_FILE = "audio_info.vad_pc";

// ---- settings ----

// Reads "audio_settings.xtbl" once; always true (a missing file leaves 0s).
bool audio_settings_load();
void audio_settings_unload();
const audiolib_audio_settings& audiolib_audio_settings_get();

// ---- listener ----

// -1 before the settings are loaded. A move above 0.01 on an axis adds one
// send; a matrix (right, up, forward) adds one more.
int32_t audiolib_set_listener(const vector3* position, const matrix33* orientation);
int32_t audiolib_get_listener(vector3* position, matrix33* orientation);
bool audiolib_listener_within(const vector3& point, float distance_squared);
// The global update: true with the transform while a send is pending (the
// count is lowered by one).
bool audiolib_listener_take_pending(vector3* position, vector3* front, vector3* top);
uint32_t audiolib_listener_pending();
vector3 audiolib_listener_position();
// Start-up: the listener at the origin, no orientation, nothing pending.
void audiolib_listener_reset();

// ---- environment ----

void audiolib_set_environment(const audiolib_environment& environment);
audiolib_environment audiolib_get_environment();

// ---- occlusion list (callers hold the library lock) ----

// An object update of a positioned, not explicitly occluded object.
void audiolib_occlusion_list_update(uint32_t object_id, const vector3& nearest, uint8_t* newly_started);
void audiolib_occlusion_list_remove(uint32_t object_id);
void audiolib_occlusion_list_reset();
bool audiolib_pop_nearby_object(audiolib_occlusion_entry* out);
uint32_t audiolib_occlusion_list_count();

// ---- audio info ----

// Package below 1: the base file; else "dlc<k>_audio_info.vad_pc". A missing
// file changes nothing and answers true; a malformed one is refused (false)
// with a message.
bool audiolib_load_audio_info(int8_t package, bool create);
// Reads a file's bytes (the loader above, and the fuzz target).
bool audiolib_audio_info_merge(const uint8_t* data, uint64_t size, bool dlc, bool create);
uint32_t audiolib_stop_event_of(uint32_t play_event);
bool audiolib_reset_audio_info();
bool audiolib_audio_info_active();
uint32_t audiolib_audio_info_capacity();
// Shutdown: forgets the table (its arrays belong to the library allocator).
void audiolib_audio_info_forget();

// ---- downloadable content ----

bool audiolib_mount_dlc(int8_t package);
bool audiolib_unmount_dlc();
