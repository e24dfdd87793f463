// The audio layer: the sound engine the audio library calls (namespaces AK::
// MemoryMgr, StreamMgr, SoundEngine, MusicEngine), backed by a mixer of the
// layer's own with an offline device (tests) or an SDL2 device (the game),
// or by a recorder that only logs the calls (the library's tests).
//
// Threads: every call may come from any thread. A call validates what it can
// answer at once and queues a command; RenderAudio publishes the queued
// commands and the mixer applies one published batch, in order, at the start
// of a block. RegisterGameObj takes effect at once. Callbacks (events,
// banks) never run inside a call of this header and never with a layer lock
// held: a callback may call the layer and take its caller's own locks.
//
// Results: 1 success, 2 failure (AKRESULT). A refused PostEvent answers 0.
//
// Streamed media: a sound whose media is streamed opens its file id through
// the installed resolver when it starts, reads position 0 (the blob's head)
// and then streams through a ring of two granules with reads aligned to
// the hook's block size. The stream calls (Open, Read, Cancel, Close) and
// the audio input callbacks are made on the mixer thread, which then holds
// only the mixer's own lock: no call of this header but ClearBanks and Term
// waits for it. A stream that cannot open or read ends its post with an
// end-of-event notice, and with a duration notice only when something was
// mixed; a late read gives exact silence (the voice holds its position).
// Markers of streamed media are reported as those of media in memory are:
// once per pass, when the voice plays the marker's frame.
#pragma once

#include <cstddef>
#include <cstdint>

using AkUInt32 = uint32_t;
using AkUniqueID = uint32_t;
using AkPlayingID = uint32_t;
using AkBankID = uint32_t;
using AkFileID = uint32_t;
using AkRtpcID = uint32_t;
using AkAuxBusID = uint32_t;
using AkSwitchGroupID = uint32_t;
using AkSwitchStateID = uint32_t;
using AkStateGroupID = uint32_t;
using AkStateID = uint32_t;
using AkGameObjectID = uint64_t;  // chosen by the caller; 0 is the listener
using AkMemPoolId = int32_t;
using AkDeviceID = int32_t;
using AkTimeMs = int32_t;
using AkRtpcValue = float;

enum AKRESULT : int32_t {
    AK_Success = 1,
    AK_Fail = 2,
    AK_NoMoreData = 17,
    AK_DataReady = 45,          // an audio input buffer holds data
    AK_BankAlreadyLoaded = 69,  // LoadBank of a loaded bank: nothing changed
};

constexpr AkGameObjectID AK_INVALID_GAME_OBJECT = ~AkGameObjectID{0};  // "global" for SetRTPCValue, "all" for StopAll
constexpr AkPlayingID AK_INVALID_PLAYING_ID = 0;
constexpr AkMemPoolId AK_INVALID_POOL_ID = -1;
constexpr AkDeviceID AK_INVALID_DEVICE_ID = -1;

// Kinds of event notices; PostEvent's flags are an OR of them.
enum AkCallbackType : uint32_t {
    AK_EndOfEvent = 0x1,
    AK_Marker = 0x4,
    AK_Duration = 0x8,
    AK_EnableGetSourcePlayPosition = 0x100000,  // accepted; positions come with part of the notices
};

enum AkActionOnEventType : int32_t { AkActionOnEventType_Pause = 1, AkActionOnEventType_Resume = 2 };
// Fade shapes: every shape is ramped linearly.
enum AkCurveInterpolation : int32_t { AkCurveInterpolation_Linear = 4 };
enum AkMultiPositionType : int32_t { AkMultiPositionType_MultiDirections = 2 };

struct AkVector {
    float x = 0;
    float y = 0;
    float z = 0;
};

// A position with its orientation (front and top, unit length).
struct AkSoundPosition {
    AkVector position;
    AkVector front{0, 0, 1};
    AkVector top{0, 1, 0};
};

struct AkAuxSendValue {
    AkAuxBusID aux_bus = 0;
    float level = 0;  // linear 0..1
};

// What an event notice carries. `info` of the callback points at an
// AkEventCallbackInfo, or at the derived record of its kind.
struct AkCallbackInfo {
    void* cookie = nullptr;
    AkGameObjectID game_object = 0;
};
struct AkEventCallbackInfo : AkCallbackInfo {
    AkPlayingID playing_id = 0;
    AkUniqueID event_id = 0;
};
struct AkMarkerCallbackInfo : AkEventCallbackInfo {
    uint32_t position_frames = 0;  // the cue point in the media's frames
    const char* label = "";        // at most 63 characters
};
struct AkDurationCallbackInfo : AkEventCallbackInfo {
    float duration_ms = 0;  // of one pass through the media (pitch included)
    AkUniqueID node_id = 0;
    AkUniqueID media_id = 0;
};
using AkCallbackFunc = void (*)(AkCallbackType type, AkCallbackInfo* info);

// The media an external source plays for one post: the event's external
// source node whose cookie id is `cookie` streams file `file`. The codec the
// caller names is not interpreted: the blob's header says the codec.
struct AkExternalSourceInfo {
    uint32_t cookie = 0;
    uint32_t codec = 0;
    AkFileID file = 0;
};

// Audio input: the format an input source asks once when it starts, and the
// buffer it fills whenever the mixer needs samples.
constexpr uint32_t AK_INT = 0;    // 16-bit integer samples
constexpr uint32_t AK_FLOAT = 1;  // 32-bit float samples
struct AkAudioFormat {
    uint32_t sample_rate = 0;  // 8,000-48,000
    uint32_t channels = 0;     // 1 or 2
    uint32_t bits_per_sample = 0;
    uint32_t block_align = 0;
    uint32_t type = AK_INT;
    bool interleaved = true;
};
struct AkAudioBuffer {
    void* data = nullptr;  // max_frames interleaved frames of the declared format
    uint16_t max_frames = 0;
    uint16_t valid_frames = 0;       // set by the callback (above the maximum: clamped)
    AKRESULT state = AK_NoMoreData;  // AK_DataReady when valid_frames hold data
};
using AkAudioInputExecuteFunc = void (*)(AkPlayingID playing_id, AkAudioBuffer* buffer);
using AkAudioInputFormatFunc = void (*)(AkPlayingID playing_id, AkAudioFormat* format);

// Bank notices: the bank id, the memory (always null here), the result (1,
// 69 already loaded, 2 failure), the pool and the caller's cookie.
using AkBankCallbackFunc = void (*)(AkBankID bank, const void* memory, AKRESULT result, AkMemPoolId pool, void* cookie);
using AkBankUnloadCallbackFunc = void (*)(AkBankID bank, const void* memory, AKRESULT result, void* cookie);

// ---- Memory ----

struct AkMemSettings {
    uint32_t max_pools = 32;
    void* (*allocate)(size_t size) = nullptr;  // every engine allocation goes through it
    void (*free)(void* block) = nullptr;
    // Accepted and never called: nothing here reserves address space.
    void* (*virtual_allocate)(void* address, size_t size, uint32_t type, uint32_t protection) = nullptr;
    void (*virtual_free)(void* address, size_t size, uint32_t type) = nullptr;
};

namespace AK::MemoryMgr {
// Before everything else. Fails without both hooks or with more than 32 pools.
AKRESULT Init(const AkMemSettings* settings);
// An arena over the caller's block (first fit, 16-byte alignment): its id,
// or -1 when the pools are all taken or the block is null.
AkMemPoolId CreatePool(void* block, uint32_t size, uint32_t block_size, uint32_t attributes, uint32_t alignment = 0);
AKRESULT SetPoolName(AkMemPoolId pool, const char* name);
// After SoundEngine::Term and StreamMgr::Destroy.
void Term();
}  // namespace AK::MemoryMgr

// ---- Stream manager (the bank side) ----

constexpr uint32_t AK_SCHEDULER_BLOCKING = 1;
constexpr uint32_t AK_SCHEDULER_DEFERRED_LINED_UP = 2;

struct AkStreamMgrSettings {
    uint32_t memory_size = 1u << 20;
};

struct AkThreadProperties {
    int32_t priority = 0;
    uint32_t affinity_mask = 0;
    uint32_t stack_size = 524288;
};

struct AkDeviceSettings {
    uint32_t io_memory_size = 10u << 20;
    uint32_t granularity = 32768;
    uint32_t scheduler_type = AK_SCHEDULER_DEFERRED_LINED_UP;
    AkThreadProperties thread_properties;
    uint32_t max_concurrent_io = 18;
};

// Filled by the resolver's Open.
struct AkFileDesc {
    int64_t file_size = 0;
    uint32_t sector = 0;
    void* handle = nullptr;  // the resolver's own
    AkDeviceID device = AK_INVALID_DEVICE_ID;
};

struct AkFileSystemFlags {
    uint32_t company_id = 0;
    uint32_t codec_id = 0;
    bool language_specific = false;
};

enum AkOpenMode : int32_t { AK_OpenModeRead = 0 };

// The scheduling hint of one read: a deadline, never a throttle.
struct AkIoHeuristics {
    float deadline_ms = 0;
    int8_t priority = 50;
};

struct AkAsyncIOTransferInfo;
// Completes a transfer: result 1 (done, or cancelled with no data) or 2.
using AkIOCallback = void (*)(AkAsyncIOTransferInfo* transfer, AKRESULT result);

struct AkAsyncIOTransferInfo {
    void* buffer = nullptr;
    uint64_t file_position = 0;
    uint32_t buffer_size = 0;
    uint32_t requested_size = 0;
    AkIOCallback callback = nullptr;  // called later, on any thread, never inside Read
    void* cookie = nullptr;           // the layer's
};

struct AkDeviceDesc {
    AkDeviceID device = AK_INVALID_DEVICE_ID;
    bool can_read = true;
    bool can_write = false;
};

// Finds files for the stream manager.
class IAkFileLocationResolver {
public:
    // By file id: fills `out`, sets `sync_open` when it opened at once.
    virtual AKRESULT Open(AkFileID file, AkOpenMode mode, AkFileSystemFlags* flags, bool& sync_open,
                          AkFileDesc& out) = 0;
    // By name: the layer never opens by name; resolvers may answer 2.
    virtual AKRESULT Open(const char16_t* name, AkOpenMode mode, AkFileSystemFlags* flags, bool& sync_open,
                          AkFileDesc& out) = 0;

protected:
    ~IAkFileLocationResolver() = default;
};

// The low-level reads of a deferred device.
class IAkIOHookDeferred {
public:
    // Called only once every transfer of the file has completed.
    virtual AKRESULT Close(AkFileDesc& file) = 0;
    virtual uint32_t GetBlockSize(AkFileDesc& file) = 0;
    virtual void GetDeviceDesc(AkDeviceDesc& out) = 0;
    virtual uint32_t GetDeviceData() = 0;
    // Starts a read; 1 when started, 2 when refused (no completion then).
    virtual AKRESULT Read(AkFileDesc& file, const AkIoHeuristics& heuristics, AkAsyncIOTransferInfo& transfer) = 0;
    virtual AKRESULT Write(AkFileDesc& file, const AkIoHeuristics& heuristics, AkAsyncIOTransferInfo& transfer) = 0;
    // Asks for a transfer to end early; its completion still comes.
    virtual void Cancel(AkFileDesc& file, AkAsyncIOTransferInfo& transfer, bool& cancel_all) = 0;

protected:
    ~IAkIOHookDeferred() = default;
};

namespace AK::StreamMgr {
void GetDefaultSettings(AkStreamMgrSettings& out);
AKRESULT Create(const AkStreamMgrSettings& settings);
void Destroy();
void GetDefaultDeviceSettings(AkDeviceSettings& out);
// Deferred scheduler, granularity a multiple of 2,048, I/O memory at least
// one granule, 1-18 concurrent transfers; -1 otherwise (or a device exists).
AkDeviceID CreateDevice(const AkDeviceSettings& settings, IAkIOHookDeferred* hook);
AKRESULT DestroyDevice(AkDeviceID device);
IAkFileLocationResolver* GetFileLocationResolver();
void SetFileLocationResolver(IAkFileLocationResolver* resolver);
}  // namespace AK::StreamMgr

// ---- Sound engine ----

enum class audio_device_kind : int32_t { sdl = 0, offline = 1 };

struct AkInitSettings {
    uint32_t default_pool_size = 6u << 20;  // recorded, not enforced
    float default_pool_ratio_threshold = 0.95f;
};

struct AkPlatformInitSettings {
    void* window = nullptr;
    AkThreadProperties lower_engine_thread;
    AkThreadProperties bank_manager_thread;
    uint32_t lower_engine_pool_size = 2u << 20;
    float lower_engine_pool_ratio_threshold = 0.85f;
    uint16_t refills_in_voice = 5;
    // The layer's own settings.
    audio_device_kind device = audio_device_kind::sdl;  // default: the last audio_select_device
    const char* sdl_driver = nullptr;                   // null: SDL's choice, "dummy" when it cannot open
    uint32_t device_buffer_frames = 512;
    uint32_t block_frames = 256;  // fixed: other values are refused
    uint32_t voice_limit = 64;
    uint32_t random_seed = 1;
};

namespace AK::SoundEngine {
void GetDefaultInitSettings(AkInitSettings& out);
void GetDefaultPlatformInitSettings(AkPlatformInitSettings& out);
// Needs MemoryMgr::Init. Allocates every pool the mixer uses, starts the
// bank thread and the device.
AKRESULT Init(const AkInitSettings* settings, const AkPlatformInitSettings* platform);
bool IsInitialized();
// Stops the device and the threads and frees everything (banks included).
void Term();

// Takes effect at once; registering a registered object changes nothing.
AKRESULT RegisterGameObj(AkGameObjectID object, const char* name = nullptr);
AKRESULT UnregisterGameObj(AkGameObjectID object);
AKRESULT UnregisterAllGameObj();
AKRESULT SetDefaultListeners(const AkGameObjectID* listeners, uint32_t count);
// Finite values only (2 otherwise); at most 16 positions.
AKRESULT SetPosition(AkGameObjectID object, const AkSoundPosition& position);
AKRESULT SetMultiplePositions(AkGameObjectID object, const AkSoundPosition* positions, uint16_t count,
                              AkMultiPositionType type = AkMultiPositionType_MultiDirections);
AKRESULT SetObjectObstructionAndOcclusion(AkGameObjectID object, AkGameObjectID listener, float obstruction,
                                          float occlusion);
// At most 3 sends; replaces the object's sends.
AKRESULT SetGameObjectAuxSendValues(AkGameObjectID object, const AkAuxSendValue* sends, uint32_t count);

// The playing id, or 0 when the event is in no loaded bank or the object is
// not registered.
AkPlayingID PostEvent(AkUniqueID event, AkGameObjectID object, uint32_t flags = 0, AkCallbackFunc callback = nullptr,
                      void* cookie = nullptr);
// The same with the external sources of this post (at most one; 0 for more).
AkPlayingID PostEvent(AkUniqueID event, AkGameObjectID object, uint32_t flags, AkCallbackFunc callback, void* cookie,
                      uint32_t external_count, const AkExternalSourceInfo* externals);
// The callbacks of input source nodes (null: input sources play nothing).
// Called on the mixer thread with no lock held that a call of this header
// takes but ClearBanks and Term.
void SetAudioInputCallbacks(AkAudioInputExecuteFunc execute, AkAudioInputFormatFunc format);
// Pause or resume the event's sounds on the object (all objects for
// AK_INVALID_GAME_OBJECT), of one post when `playing_id` is not 0.
AKRESULT ExecuteActionOnEvent(AkUniqueID event, AkActionOnEventType action, AkGameObjectID object,
                              AkTimeMs transition_ms = 0, AkCurveInterpolation curve = AkCurveInterpolation_Linear,
                              AkPlayingID playing_id = 0);
// Moves the event's sounds on the object to `position_ms` (frame-exact).
AKRESULT SeekOnEvent(AkUniqueID event, AkGameObjectID object, AkTimeMs position_ms, bool snap_to_marker = false,
                     AkPlayingID playing_id = 0);
void StopPlayingID(AkPlayingID playing_id, AkTimeMs transition_ms = 0,
                   AkCurveInterpolation curve = AkCurveInterpolation_Linear);
void StopAll(AkGameObjectID object = AK_INVALID_GAME_OBJECT);
AKRESULT SetRTPCValue(AkRtpcID parameter, AkRtpcValue value, AkGameObjectID object = AK_INVALID_GAME_OBJECT,
                      AkTimeMs interpolation_ms = 0, AkCurveInterpolation curve = AkCurveInterpolation_Linear,
                      bool bypass_internal_interpolation = false);
AKRESULT SetSwitch(AkSwitchGroupID group, AkSwitchStateID state, AkGameObjectID object);
AKRESULT SetState(AkStateGroupID group, AkStateID state);
// FNV-1 of the name with 'A'-'Z' folded; the 16-bit form converts to UTF-8.
AkUniqueID GetIDFromString(const char* name);
AkUniqueID GetIDFromString(const char16_t* name);
// Publishes the commands queued since the last call.
AKRESULT RenderAudio(bool allow_sync_render = true);

// Asynchronous: opens file id = bank id through the resolver, reads it
// through the deferred hook, parses and registers it; the callback gets 1,
// 69 (already loaded) or 2. Pool -1: the allocate hook.
AKRESULT LoadBank(AkBankID bank, AkBankCallbackFunc callback, void* cookie, AkMemPoolId pool);
// Asynchronous: ends the posts playing the bank's sounds (their end notices
// come first), frees it, calls back 1 (2 when it is not loaded).
AKRESULT UnloadBank(AkBankID bank, const void* memory, AkBankUnloadCallbackFunc callback, void* cookie);
// Synchronous: stops every sound and frees every bank.
AKRESULT ClearBanks();
AKRESULT ClearPreparedEvents();
AKRESULT SetBankLoadIOSettings(float throughput_bytes_per_ms, int8_t priority);
}  // namespace AK::SoundEngine

namespace AK::MusicEngine {
struct AkMusicSettings {
    float streaming_look_ahead_ratio = 1.0f;
};
void GetDefaultInitSettings(AkMusicSettings& out);
AKRESULT Init(const AkMusicSettings* settings);
void Term();
}  // namespace AK::MusicEngine

// ---- The layer's own calls ----

enum class audio_backend : int32_t { engine = 0, recorder = 1 };
// Chooses the backend of the free functions above; before MemoryMgr::Init
// (false otherwise).
bool audio_select_backend(audio_backend backend);
audio_backend audio_current_backend();
// The device GetDefaultPlatformInitSettings fills in (initially SDL2).
void audio_select_device(audio_device_kind device);

// Offline device: mixes `frames` frames (interleaved stereo floats) into
// `out` on the caller; 0 without an offline engine running.
uint32_t audio_offline_render(uint32_t frames, float* out);
// Offline device: calls the pending notices' callbacks on the caller, in
// order; answers how many.
uint32_t audio_deliver_notices();
// Offline device: waits until a notice is pending (true) or the time has
// passed (false); delivers nothing.
bool audio_wait_notices(uint32_t timeout_ms);
// Frames the mixer has rendered since Init.
uint64_t audio_rendered_frames();
// True on a thread that is inside one of this header's calls.
bool audio_inside_call();
// The SDL driver the device opened ("" when none is open).
const char* audio_sdl_driver();
// Free bytes of a pool; -1 for no such pool.
int64_t audio_pool_free_bytes(AkMemPoolId pool);
// Voices at the last block: mixed and virtual.
void audio_voice_counts(uint32_t* audible, uint32_t* virtual_voices);

// What the streams did since Init: blocks in which a streamed voice had no
// data (counted once per stall), Opus packets concealed, transfers now in
// flight, streamed voices playing.
struct audio_stream_stats {
    uint32_t starvations = 0;
    uint32_t concealed_packets = 0;
    uint32_t transfers_in_flight = 0;
    uint32_t streams = 0;
};
audio_stream_stats audio_stream_statistics();
// Starvations of the streamed voices of one post (0 when none plays).
uint32_t audio_stream_starvations(AkPlayingID playing_id);
