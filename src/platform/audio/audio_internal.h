// The audio layer's insides shared by its files: the memory hooks and pools,
// the parsed bank, the engine's state. Nothing outside src/platform/audio
// includes it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/audio/audio.h"
#include "platform/audio/audio_bank_format.h"

namespace audio_internal {

// ---- memory (audio_memory.cpp) ----

bool memory_ready();
// Through the allocate hook, or from pool `pool` (>= 0). Null on failure.
void* memory_alloc(size_t size, AkMemPoolId pool = -1);
void memory_free(void* block, AkMemPoolId pool = -1);
bool pool_valid(AkMemPoolId pool);

// Marks a thread as inside one of the layer's calls while it lives.
struct call_scope {
    call_scope();
    ~call_scope();
    call_scope(const call_scope&) = delete;
    call_scope& operator=(const call_scope&) = delete;
};

// ---- media blobs (audio_media.cpp) ----

struct bank_marker;

// A blob's header fields; loop_end resolved (the whole media when both loop
// points were 0); `seek` points at the seek table inside the checked bytes.
struct media_info {
    uint8_t codec;
    uint8_t channels;
    uint32_t rate;
    uint32_t frames;
    uint32_t loop_start;
    uint32_t loop_end;
    uint32_t marker_count;
    uint32_t seek_count;
    uint32_t pre_skip;
    uint32_t data_offset;
    uint32_t data_size;
    const uint8_t* seek;
};

// Checks the head of a blob of `blob_size` bytes of which `available` are
// at `b`: header, markers and seek table must lie in those bytes, the data
// inside the blob. False with the reason in `error`.
bool media_header_check(const uint8_t* b, size_t available, uint64_t blob_size, media_info* out, char* error,
                        size_t error_size);
// Walks an Opus blob's packets: each 1-1,275 bytes inside the data, enough
// of them for the frames.
bool opus_packets_check(const uint8_t* data, uint32_t size, const media_info& m, char* error, size_t error_size);
// Copies the checked head's markers into `out` (room for marker_count),
// ordered by frame; markers on one frame keep their order in the blob.
void media_markers_read(const uint8_t* b, const media_info& m, bank_marker* out);
// The byte offset (from the data start) of the seek entry at or before
// decoded sample `sample`; its sample in `entry_sample` (0 and 0 without one).
uint32_t opus_seek_entry(const media_info& m, uint32_t sample, uint32_t* entry_sample);

// ---- the parsed bank (audio_bank_reader.cpp) ----

struct bank_curve {
    uint32_t id;
    uint32_t kind;
    uint32_t count;
    float x[audio_bank::k_max_curve_points];
    float y[audio_bank::k_max_curve_points];
    // Linear between points, clamped at both ends.
    float eval(float v) const;
};

struct reverb_state;

struct bank_bus {
    uint32_t id;
    uint32_t parent_id;
    bank_bus* parent;
    float volume_db;
    bool aux;
    float room;
    float damping;
    float wet_db;
    // Mixer-owned.
    float param_db;        // from bus-volume bindings, this block
    float gain;            // linear, the whole chain, this block
    float* aux_in;         // aux buses: the block's send input (stereo)
    reverb_state* reverb;  // aux buses
};

struct bank_group {
    uint32_t id;
    uint32_t kind;
    uint32_t default_state;
    const uint32_t* states;
    uint32_t state_count;
};

struct bank_parameter {
    uint32_t id;
    float default_value;
    float min;
    float max;
};

struct bank_node;

struct bank_binding {
    uint32_t parameter;
    uint32_t target;
    uint32_t property;
    const bank_curve* curve;
    bank_node* node;  // or
    bank_bus* bus;
    const bank_parameter* parameter_record;  // null: 0 is the default
};

struct bank_marker {
    uint32_t frame;
    char label[audio_bank::k_marker_label_size];
};

struct bank_media {
    uint32_t id;
    uint32_t channels;
    uint32_t rate;
    uint32_t frames;
    uint32_t loop_start;
    uint32_t loop_end;  // exclusive; the whole media when both were 0
    uint32_t marker_count;
    const bank_marker* markers;
    const int16_t* pcm;  // PCM16; null for Opus
    const uint8_t* blob;
    uint32_t blob_size;
    media_info info;
};

struct bank_child {
    bank_node* node;
    uint32_t value;
};

struct bank_node {
    uint32_t id;
    uint32_t kind;
    bank_node* parent;
    bank_bus* bus;  // own or inherited; null: straight to the master
    float volume_db;
    float pitch_cents;
    float lowpass;
    uint32_t loop_count;
    uint32_t flags;
    const bank_curve* attenuation;
    uint32_t priority;
    bank_bus* aux_bus;
    float aux_level_db;
    const bank_media* media;  // in memory; null for streamed media and sources
    uint32_t stream_file;     // a sound's streamed media (a file id), else 0
    uint32_t cookie;          // an external source's cookie id
    const bank_group* group;
    bank_node* default_child;
    bank_child* children;
    uint32_t child_count;
    const bank_binding* bindings;  // those whose target is this node
    uint32_t binding_count;
    // Mixer-owned container state.
    uint32_t sequence_next;
    uint32_t last_random;
    // Parser scratch.
    uint8_t mark;
    uint8_t height;
};

struct bank_action {
    uint32_t kind;
    uint32_t target;
    uint32_t value_id;
    float value;
    uint32_t delay_ms;
    uint32_t fade_ms;
};

struct bank_event {
    uint32_t id;
    const bank_action* actions;
    uint32_t action_count;
};

struct loaded_bank {
    uint32_t id;
    bool init;
    char name[audio_bank::k_name_length];
    AkMemPoolId pool;
    size_t bytes;
    uint8_t* file;  // the bank file as read: the media's samples are used in place
    bank_bus* buses;
    uint32_t bus_count;
    bank_curve* curves;
    uint32_t curve_count;
    bank_group* groups;
    uint32_t group_count;
    bank_parameter* parameters;
    uint32_t parameter_count;
    bank_binding* bindings;  // sorted by target
    uint32_t binding_count;
    bank_node* nodes;  // sorted by id, as are the other tables
    uint32_t node_count;
    bank_event* events;
    uint32_t event_count;
    bank_media* media;
    uint32_t media_count;
    const uint32_t* streams;  // the streamed media ids, sorted
    uint32_t stream_count;
    // Ids of other banks this one refers to (the Init banks it resolved in).
    uint32_t uses_bank[4];
    uint32_t uses_bank_count;
};

// Checks the whole file buffer (allocated with memory_alloc from `pool`)
// and builds the bank's tables in one block from the same pool (the
// allocate hook for -1). On success the bank owns the buffer: its media
// play from it. `others` are the loaded banks (references may resolve in
// their Init banks). Null with `error` filled on any fault: nothing is
// allocated then, and the buffer stays the caller's.
loaded_bank* bank_parse(uint8_t* data, size_t size, AkMemPoolId pool, loaded_bank* const* others, uint32_t other_count,
                        char* error, size_t error_size);
void bank_free(loaded_bank* bank);

template <typename T>
T* bank_find(T* table, uint32_t count, uint32_t id)
{
    uint32_t lo = 0;
    uint32_t hi = count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (table[mid].id < id) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo < count && table[lo].id == id ? &table[lo] : nullptr;
}

// Reverb memory of one aux bus (the bank block holds it).
size_t reverb_bytes();
void reverb_init(reverb_state* reverb, float room, float damping);
// Mono in, adds the wet signal times `gain` to both channels of `out`.
void reverb_process(reverb_state* reverb, const float* in_stereo, float* out_stereo, uint32_t frames, float gain);

// ---- the device glue (audio_device_sdl.cpp) ----

// Opens the SDL output pulling `mix(frames, out)`; false when no driver at
// all opens. `driver` null: SDL's choice with the dummy fallback.
bool sdl_open(const char* driver, uint32_t buffer_frames, void (*mix)(uint32_t frames, float* out));
void sdl_close();
const char* sdl_driver_name();

// ---- the stream manager (audio_stream.cpp) ----

IAkIOHookDeferred* stream_hook();
uint32_t stream_granularity();
uint32_t stream_max_concurrent();
uint32_t stream_io_memory();

// ---- the backends: the engine (audio_engine.cpp), the recorder (audio_recorder.cpp) ----

// The sound-engine calls as one backend answers them: an entry per call of
// audio.h (the two PostEvent forms share one), without the arguments no
// backend reads. audio_select_backend picks the table before MemoryMgr::Init;
// each call enters its call_scope and hands its arguments to the table.
struct backend_calls {
    audio_backend kind;
    AKRESULT (*init)(const AkInitSettings* settings, const AkPlatformInitSettings* platform);
    bool (*initialized)();
    void (*term)();
    AKRESULT (*register_object)(AkGameObjectID object, const char* name);
    AKRESULT (*unregister_object)(AkGameObjectID object);
    AKRESULT (*unregister_all)();
    AKRESULT (*set_default_listeners)(const AkGameObjectID* listeners, uint32_t count);
    AKRESULT (*set_position)(AkGameObjectID object, const AkSoundPosition& position);
    AKRESULT (*set_multiple_positions)(AkGameObjectID, const AkSoundPosition*, uint16_t count, AkMultiPositionType);
    AKRESULT (*set_obstruction)(AkGameObjectID object, AkGameObjectID listener, float obstruction, float occlusion);
    AKRESULT (*set_aux_sends)(AkGameObjectID object, const AkAuxSendValue* sends, uint32_t count);
    // external_count 0 for the form without external sources.
    AkPlayingID (*post_event)(AkUniqueID event, AkGameObjectID object, uint32_t flags, AkCallbackFunc callback,
                              void* cookie, uint32_t external_count, const AkExternalSourceInfo* externals);
    void (*set_input_callbacks)(AkAudioInputExecuteFunc execute, AkAudioInputFormatFunc format);
    AKRESULT (*execute_action)(AkUniqueID event, AkActionOnEventType, AkGameObjectID, AkTimeMs ms, AkPlayingID);
    AKRESULT (*seek)(AkUniqueID event, AkGameObjectID object, AkTimeMs ms, bool snap_to_marker, AkPlayingID playing_id);
    void (*stop_playing_id)(AkPlayingID playing_id, AkTimeMs transition_ms);
    void (*stop_all)(AkGameObjectID object);
    AKRESULT (*set_rtpc)(AkRtpcID parameter, AkRtpcValue value, AkGameObjectID object, AkTimeMs interpolation_ms);
    AKRESULT (*set_switch)(AkSwitchGroupID group, AkSwitchStateID state, AkGameObjectID object);
    AKRESULT (*set_state)(AkStateGroupID group, AkStateID state);
    AKRESULT (*render)();
    AKRESULT (*load_bank)(AkBankID bank, AkBankCallbackFunc callback, void* cookie, AkMemPoolId pool);
    AKRESULT (*unload_bank)(AkBankID bank, AkBankUnloadCallbackFunc callback, void* cookie);
    AKRESULT (*clear_banks)();
    AKRESULT (*clear_prepared)();
    AKRESULT (*bank_io_settings)(float throughput_bytes_per_ms, int8_t priority);
    // The calls the layer's shared parts answer themselves (the memory and
    // stream managers, the music engine), with their `result`: the recorder
    // logs a line and answers its script, the engine answers `result`.
    AKRESULT (*note)(const char* call, const char* args, AKRESULT result);
};

extern const backend_calls k_recorder_backend;
// The table audio_select_backend chose (the engine's until then).
const backend_calls& active_backend();

}  // namespace audio_internal
