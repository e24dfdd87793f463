// Sound objects and the audio call interface: every game thread plays sound
// through these calls. They only mark the library's records under the
// library lock; the Playlist Process on the main audio thread turns the
// marks into kit calls.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"
#include "lib/jolib/util/time/clocks.h"
#include "platform/audio/audio.h"

constexpr uint32_t AUDIOLIB_MAX_OBJECTS = 700;
constexpr uint32_t AUDIOLIB_MAX_NODES = 1050;
constexpr uint32_t AUDIOLIB_MAX_POSITIONS = 1050;
constexpr uint32_t AUDIOLIB_MAX_PARAMETERS = 700;
constexpr uint32_t AUDIOLIB_MAX_SWITCHES = 700;
constexpr uint32_t AUDIOLIB_POSITION_UPDATES = 60;
constexpr uint32_t AUDIOLIB_MAX_OBJECT_POSITIONS = 16;
constexpr uint32_t AUDIOLIB_DISTANCE_PARAMETER = 0x85C3E987;

// Object flags.
constexpr uint16_t AUDIOLIB_OBJ_POSITION = 0x0001;
constexpr uint16_t AUDIOLIB_OBJ_PARAMETER_CHANGED = 0x0010;
constexpr uint16_t AUDIOLIB_OBJ_SWITCH_CHANGED = 0x0020;
constexpr uint16_t AUDIOLIB_OBJ_REGISTRATION_PENDING = 0x0040;
constexpr uint16_t AUDIOLIB_OBJ_RELEASE_REQUESTED = 0x4000;
constexpr uint16_t AUDIOLIB_OBJ_RELEASE_DUE = 0x8000;

// Play node flags.
constexpr uint32_t AUDIOLIB_NODE_POST_NOW = 0x1;
constexpr uint32_t AUDIOLIB_NODE_SEEK = 0x2;
constexpr uint32_t AUDIOLIB_NODE_PAUSE = 0x4;
constexpr uint32_t AUDIOLIB_NODE_STOP = 0x8;
constexpr uint32_t AUDIOLIB_NODE_STOPPED_BY_EVENT = 0x80;
constexpr uint32_t AUDIOLIB_NODE_KIT_STARTED = 0x20000;
constexpr uint32_t AUDIOLIB_NODE_KIT_PAUSED = 0x40000;
constexpr uint32_t AUDIOLIB_NODE_KIT_ENDED = 0x80000;
constexpr uint32_t AUDIOLIB_NODE_KIT_POST_FAILED = 0x200000;
constexpr uint32_t AUDIOLIB_NODE_EXTERNAL = 0x1000000;
constexpr uint32_t AUDIOLIB_NODE_FINISHED = 0x80000000u;

enum audiolib_node_state : uint8_t {
    AUDIOLIB_NODE_TAKEN = 0,
    AUDIOLIB_NODE_QUEUED = 1,
    AUDIOLIB_NODE_PLAYING = 2,
    AUDIOLIB_NODE_PAUSING = 3,
    AUDIOLIB_NODE_PAUSED = 4,
    AUDIOLIB_NODE_STOPPING = 5,
    AUDIOLIB_NODE_ENDED = 6,
    AUDIOLIB_NODE_FAILED = 7,
    AUDIOLIB_NODE_STATE_COUNT = 8,
};

// What a marker callback receives.
struct audiolib_marker_info {
    void* callback;
    uint8_t kind;  // 0
    uint32_t kit_playing_id;
    void* user;
    uint64_t time_ms;
    uint32_t reserved;  // 0
    const char* label;
};
using audiolib_marker_fn = void (*)(const audiolib_marker_info* info);

// What a voice data callback (and the conversation player) receives.
struct audiolib_voice_data {
    void* user;
    const uint8_t* block_a;
    uint32_t count_a;
    const uint8_t* block_b;
    uint32_t count_b;
    uint32_t value;
    uint32_t voice_line_id;
    uint32_t event_id;
};
using audiolib_voice_data_fn = void (*)(const audiolib_voice_data* data);

struct audiolib_position {
    vector3 position;
    vector3 front;
    vector3 top;
    float distance;
    audiolib_position* next;
};

// A pooled game parameter or switch setting (value is the switch state id
// for switches).
struct audiolib_setting_node {
    audiolib_setting_node* next;
    uint32_t id;
    union {
        float value;
        uint32_t state;
    };
    uint8_t changed;
};

struct audiolib_sound_object_data;

struct audiolib_event_list {
    audiolib_event_list* next;
    uint32_t playing_id;
    uint32_t event_id;
    uint32_t kit_playing_id;
    timestamp start;  // -1 once started
    int32_t seek_ms;  // -1 none
    uint32_t flags;
    uint8_t channel;  // conversation channel, 255 none
    uint8_t external_option;
    uint8_t posted;
    uint8_t started;
    uint8_t state;
    audiolib_sound_object_data* object;
};

struct audiolib_sound_object_data {
    uint32_t id;
    audiolib_marker_fn marker_callback;
    void* user;
    uint8_t marker_enabled;
    float distance;
    float distance_sent;
    uint32_t voice_line_ids[2];
    timestamp update_timer;
    audiolib_voice_data_fn voice_data_callback;
    audiolib_position first_position;
    uint8_t position_count;
    audiolib_event_list* nodes;
    uint8_t node_count;
    AkAuxSendValue sends[3];
    audiolib_setting_node first_switch;
    uint16_t switch_count;
    audiolib_setting_node first_parameter;
    uint16_t parameter_count;
    uint16_t flags;
    uint8_t occlusion_current;
    uint8_t occlusion_target;
    uint8_t external_in_flight;
    uint8_t newly_started;
    uint8_t occlusion_explicit;
    uint8_t distance_parameter;
    vector3 nearest;
};

// The kit's game object of a record: its address.
inline AkGameObjectID audiolib_kit_object(const audiolib_sound_object_data* object)
{
    return reinterpret_cast<uintptr_t>(object);
}

// ---- names and ids ----

uint32_t audiolib_id_from_name(const char* name);
uint32_t audiolib_wwise_id_from_name(const char* name);

// ---- sound objects ----

uint32_t audiolib_sound_object_create(const vector3* position, uint8_t distance_parameter);
int32_t audiolib_sound_object_release(uint32_t id);
int32_t audiolib_stop_and_release_object(uint32_t id);
bool audiolib_sound_object_exists(uint32_t id);
int32_t audiolib_set_marker_callback(uint32_t id, uint8_t enable, audiolib_marker_fn callback, void* user);
int32_t audiolib_set_voice_data_callback(uint32_t id, audiolib_voice_data_fn callback, void* user);
void audiolib_set_distance_parameter(uint32_t id, uint8_t enable);

// ---- events ----

int32_t audiolib_post_event(uint32_t object_id, uint32_t event_id, uint32_t* playing_id, int32_t delay_ms);
int32_t audiolib_post_event_external(audiolib_sound_object_data* object, uint32_t event_id, uint8_t channel,
                                     uint32_t* playing_id, int32_t delay_ms, uint8_t external_option);
int32_t audiolib_play_event_at(uint32_t event_id, const vector3* position, uint32_t* playing_id);
int32_t audiolib_stop_playing(uint32_t* playing_id);
int32_t audiolib_pause_playing(uint32_t playing_id);
int32_t audiolib_resume_playing(uint32_t playing_id);
int32_t audiolib_seek_playing(uint32_t playing_id, int32_t ms);
bool audiolib_is_playing(uint32_t playing_id);

// ---- switches and game parameters ----

int32_t audiolib_set_switch(uint32_t group, uint32_t state, uint32_t object_id);
int32_t audiolib_set_rtpc(uint32_t parameter, float value, uint32_t object_id, float minimum_change);
int32_t audiolib_set_rtpc_on_playing(uint32_t parameter, float value, uint32_t playing_id);

// ---- positions ----

int32_t audiolib_set_position(uint32_t object_id, const vector3* position, const vector3* front, const vector3* top);
int32_t audiolib_set_position_slot(uint32_t object_id, int32_t index, const vector3* position, const vector3* front,
                                   const vector3* top);
// Rows right, up, forward, position.
int32_t audiolib_set_transform(uint32_t object_id, const float matrix[4][4]);
int32_t audiolib_set_playing_position(uint32_t playing_id, const vector3* position, const vector3* front,
                                      const vector3* top);
int32_t audiolib_add_position(uint32_t object_id, const vector3* position, const vector3* front, const vector3* top);
int32_t audiolib_remove_position(uint32_t object_id, int32_t index);

// ---- occlusion ----

int32_t audiolib_set_occlusion(uint32_t object_id, uint8_t percent);
int32_t audiolib_set_auto_occlusion(uint32_t object_id, uint8_t percent);

// Shutdown: stop and release every object.
void audiolib_release_all_objects();

// ---- the record store, for the Playlist Process (library lock held) ----

// Empties the pools and tables (start-up).
void audiolib_objects_reset();
audiolib_sound_object_data* audiolib_object_find(uint32_t id);
audiolib_event_list* audiolib_node_find(uint32_t playing_id);
// Unlinks nothing: returns a node already taken off its object.
void audiolib_node_free(audiolib_event_list* node);
void audiolib_node_set_state(audiolib_event_list* node, uint8_t state);
// Destroys an object (its nodes, positions, settings, kit registration).
void audiolib_object_destroy(audiolib_sound_object_data* object);
// The used objects in used order (a copy, so the walk may destroy them);
// the count. Callers skip records whose id has become 0.
uint32_t audiolib_objects_snapshot(audiolib_sound_object_data** out);
uint32_t audiolib_object_count();
uint32_t audiolib_node_count();
uint32_t audiolib_node_count_in(uint8_t state);
// Applies the queued position updates (each under the library lock).
void audiolib_position_queue_drain();
// The pool lock of the objects, held while walking them.
void audiolib_object_pool_lock();
void audiolib_object_pool_unlock();
