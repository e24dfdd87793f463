// The engine backend of the sound-engine calls: objects, commands, banks,
// notices. The mixer (audio_mixer.cpp) runs blocks over the same state.
#pragma once

#include "platform/audio/audio_internal.h"
#include "platform/os/os.h"

namespace audio_internal::engine {

constexpr uint32_t k_block = 256;
constexpr uint32_t k_rate = 48000;
constexpr uint32_t k_max_objects = 1024;
constexpr uint32_t k_max_positions = 16;
constexpr uint32_t k_max_sends = 3;
constexpr uint32_t k_max_switches = 16;
constexpr uint32_t k_max_overrides = 16;
constexpr uint32_t k_max_states = 64;
constexpr uint32_t k_max_globals = 256;
constexpr uint32_t k_max_posts = 1024;
constexpr uint32_t k_max_voices = 256;
constexpr uint32_t k_max_scheduled = 512;
constexpr uint32_t k_max_banks = 64;
constexpr uint32_t k_max_commands = 8192;
constexpr uint32_t k_max_notices = 4096;
constexpr uint32_t k_max_bank_requests = 128;
// Voices that decode into a window: streams, Opus in memory, input sources.
constexpr uint32_t k_max_sources = 64;
constexpr uint32_t k_no_source = ~0u;

enum class command_kind : uint32_t {
    add_object,
    remove_object,
    remove_all_objects,
    set_positions,  // followed by `count` position commands
    position,
    obstruction,
    aux_sends,
    post,
    action_on_event,
    seek,
    stop_playing_id,
    stop_all,
    rtpc,
    set_switch,
    set_state,
};

struct command {
    command_kind kind;
    AkGameObjectID object;
    uint32_t a;  // event, parameter, group, playing id, count
    uint32_t b;  // state, action, flags
    uint32_t c;  // playing id of a post or filter
    float value;
    int32_t ms;
    AkCallbackFunc callback;
    void* cookie;
    AkSoundPosition position;
    AkAuxSendValue sends[k_max_sends];
    uint32_t ext_cookie;  // a post's external source (file 0: none)
    AkFileID ext_file;
};

enum class notice_kind : uint32_t { event, bank_load, bank_unload };

struct notice {
    notice_kind kind;
    AkCallbackType type;
    AkCallbackFunc callback;
    AkBankCallbackFunc bank_callback;
    AkBankUnloadCallbackFunc unload_callback;
    void* cookie;
    AkGameObjectID object;
    AkPlayingID playing_id;
    AkUniqueID event_id;
    uint32_t position;
    float duration_ms;
    AkUniqueID node_id;
    AkUniqueID media_id;
    AkBankID bank;
    AKRESULT result;
    AkMemPoolId pool;
    char label[audio_bank::k_marker_label_size];
};

struct param_value {
    uint32_t id;
    float value;
    float target;
    uint32_t frames_left;
};

struct switch_value {
    uint32_t group;
    uint32_t state;
};

struct mixer_object {
    AkGameObjectID id;
    bool used;
    uint32_t position_count;
    AkSoundPosition positions[k_max_positions];
    float obstruction;
    uint32_t send_count;
    AkAuxSendValue sends[k_max_sends];
    uint32_t switch_count;
    switch_value switches[k_max_switches];
    uint32_t override_count;
    param_value overrides[k_max_overrides];
};

struct post_record {
    bool used;
    AkPlayingID playing_id;
    AkUniqueID event_id;
    AkGameObjectID object;
    uint32_t flags;
    AkCallbackFunc callback;
    void* cookie;
    uint32_t voices;
    uint32_t pending;  // delayed actions not yet run
    uint32_t ext_cookie;
    AkFileID ext_file;
};

struct voice {
    bool used;
    bool started;
    bool paused;
    bool stopping;
    bool pausing;
    bool audible;
    uint32_t post;
    uint32_t source;  // k_no_source: plays `media` from memory
    const loaded_bank* bank;
    bank_node* node;          // the sound
    const bank_node* played;  // the node the play action named
    const bank_media* media;
    AkGameObjectID object;
    double position;      // in media frames
    uint32_t loops_left;  // further passes through the loop region
    bool infinite;
    uint32_t next_marker;
    float fade;
    float fade_step;
    uint32_t fade_frames;
    float gain_l;  // at the end of the last block (fade not included)
    float gain_r;
    float lp_state[2];
    // This block's targets.
    float target_l;
    float target_r;
    float lp_coef;
    float rate;
    float loudness;
    bank_bus* bus;
    uint32_t send_count;
    bank_bus* send_bus[k_max_sends + 1];
    float send_gain[k_max_sends + 1];
};

struct scheduled_action {
    bool used;
    uint32_t post;
    const loaded_bank* bank;
    const bank_action* action;
    uint32_t frames_left;
};

struct bank_request {
    bool unload;
    AkBankID bank;
    AkBankCallbackFunc load_callback;
    AkBankUnloadCallbackFunc unload_callback;
    void* cookie;
    AkMemPoolId pool;
};

struct registered_object {
    AkGameObjectID id;
    bool used;
    char name[64];
};

// Everything the engine owns; one instance, made at Init from the hook.
struct state {
    AkPlatformInitSettings platform;
    // API side (objects_mutex).
    os_critical_section objects_mutex;
    registered_object* objects;  // k_max_objects
    AkGameObjectID listener;
    // Command ring (commands_mutex).
    os_critical_section commands_mutex;
    command* commands;  // k_max_commands
    uint32_t command_head;
    uint32_t command_tail;
    uint32_t command_published;
    command* applying;  // the mixer's copy of one batch
    std::atomic<uint32_t> next_playing_id;
    // Banks (banks_mutex): the registry the calls check.
    os_critical_section banks_mutex;
    loaded_bank* banks[k_max_banks];
    uint32_t bank_count;
    float io_throughput;
    int8_t io_priority;
    // Bank requests (requests_mutex) and the bank thread.
    os_critical_section requests_mutex;
    os_event requests_wake{false, false};  // auto-reset: the bank thread is its one waiter
    bank_request requests[k_max_bank_requests];
    uint32_t request_head;
    uint32_t request_count;
    bool bank_thread_stop;
    os_critical_section bank_op_mutex;  // one bank operation at a time (thread or ClearBanks)
    // Notices (notices_mutex).
    os_critical_section notices_mutex;
    os_event notices_wake{false, false};    // auto-reset: the notices thread is its one waiter
    os_event notices_pending{true, false};  // manual-reset, set while notice_count > 0
    notice* notices;                        // k_max_notices
    uint32_t notice_head;
    uint32_t notice_count;
    bool notices_stop;
    // Mixer (mixer_mutex held for a whole block).
    os_critical_section mixer_mutex;
    loaded_bank* mixer_banks[k_max_banks];
    uint32_t mixer_bank_count;
    mixer_object* mixer_objects;  // k_max_objects
    switch_value states[k_max_states];
    uint32_t state_count;
    param_value globals[k_max_globals];
    uint32_t global_count;
    post_record* posts;           // k_max_posts
    voice* voices;                // k_max_voices
    uint32_t* voice_order;        // k_max_voices
    scheduled_action* scheduled;  // k_max_scheduled
    float* mix;                   // k_block stereo
    float* stage;                 // k_block stereo, the offline device's leftovers
    uint32_t stage_frames;
    uint32_t stage_used;
    uint32_t random;
    struct decoded_source* sources;  // k_max_sources (audio_source.cpp)
    uint32_t source_limit;           // rings the I/O memory holds
    std::atomic<AkAudioInputExecuteFunc> input_execute;
    std::atomic<AkAudioInputFormatFunc> input_format;
    std::atomic<uint32_t> starvations;
    std::atomic<uint32_t> concealed;
    std::atomic<uint32_t> in_flight;
    std::atomic<uint32_t> stream_count;
    std::atomic<uint64_t> rendered;
    std::atomic<uint32_t> audible_count;
    std::atomic<uint32_t> virtual_count;
};

state* current();
void push_notice(const notice& n);
// Mixes one block into `out` (k_block stereo frames). Caller holds mixer_mutex.
void mix_block(state& s, float* out);
// Mixer-side: ends every voice of `bank` (their posts end) and forgets it.
// Caller holds mixer_mutex.
void mixer_drop_bank(state& s, const loaded_bank* bank);

// ---- decoded sources (audio_source.cpp); mixer side, mixer_mutex held ----

// Rings, windows and decoders, made at Init; false when memory fails.
bool sources_init(state& s);
// Cancels every transfer, waits for the completions, closes the files and
// frees the memory. The mixer no longer runs.
void sources_term(state& s);
// A stream of file `file` through the resolver, or of an in-memory Opus
// media (`memory`); k_no_source when no ring, decoder or transfer is free or
// the file does not open.
uint32_t source_start_stream(state& s, AkFileID file, const bank_media* memory, uint32_t loop_count, uint32_t priority);
// An input source of post `playing_id`: asks the format; k_no_source when
// no callback is set or the format is unusable.
uint32_t source_start_input(state& s, AkPlayingID playing_id);
// The voice ended: transfers are cancelled, the file closes once they all
// completed.
void source_release(state& s, uint32_t index);
// Once a block: completions, heads, refills and closes of every source.
void sources_service(state& s);
// The media the source plays (its header once read; rate 48 kHz before).
const bank_media* source_media(const state& s, uint32_t index);
// True once the source failed for good (the voice ends).
bool source_failed(const state& s, uint32_t index);
// Decodes until the window holds timeline frames [first, last] (true), or
// until the data runs out for now (false: the voice starves). Frames past
// the media's end read as 0.
bool source_fill(state& s, uint32_t index, int64_t first, int64_t last);
// The window: stereo frames (mono doubled) of timeline frames
// [base, base + count).
const float* source_window(const state& s, uint32_t index, int64_t* base, uint32_t* count);
// True when the media ended and the timeline has no frame at or past `frame`.
bool source_done(const state& s, uint32_t index, double frame);
// Moves to media frame `frame`; the timeline starts again at 0.
void source_seek(state& s, uint32_t index, uint32_t frame);
// Counts a starvation (once per stall) and remembers it for the voice.
void source_starved(state& s, uint32_t index, bool starved);
uint32_t source_starvations(const state& s, uint32_t index);
// The next marker the voice passed: one whose timeline frame lies before
// `frame` (at or before it when `inclusive`); null when none is due. Each
// is given once, in timeline order.
const bank_marker* source_marker_reached(state& s, uint32_t index, double frame, bool inclusive);

}  // namespace audio_internal::engine
