#include "lib/audio/audiolib.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "lib/audio/audiolib_cache.h"
#include "lib/audio/audiolib_callback.h"
#include "lib/audio/audiolib_language.h"
#include "lib/audio/audiolib_microphone.h"
#include "lib/audio/audiolib_playlist.h"
#include "lib/audio/audiolib_rtpc_cache.h"
#include "lib/audio/audiolib_settings.h"
#include "lib/audio/audiolib_slot_allocator.h"
#include "lib/audio/audiolib_sound_object.h"
#include "lib/audio/audiolib_soundbank.h"
#include "lib/audio/audiolib_stream_manager.h"
#include "lib/audio/audiolib_tasks.h"
#include "lib/audio/audiolib_voice.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/threads/thread.h"
#include "platform/audio/audio.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t k_bus_parameters[AUDIOLIB_BUS_VOLUME_COUNT] = {
    0x10138752, 0xE7F119BB, 0xDB1F38CC, 0xD0133F1B, 0xDAFAFC77, 0x293D1ED3, 0x8D7F8461,
};
constexpr const char* k_health_parameter = "Health";

// One of the library's two threads.
struct audiolib_thread {
    char name[32];
    thread_handle handle = THREAD_HANDLE_NONE;
    uint32_t role = 1;
    int32_t priority = THREAD_PRIORITY_NORMAL;
    uint32_t stack_size = 0;
    std::atomic<bool> stop{false};
};

struct library_state {
    os_critical_section lock;
    audiolib_init_settings settings;
    std::atomic<uint32_t> pass_counter{0};
    int32_t channel_count = 2;
    uint32_t object_2d = 0;
    uint32_t external_source_cookie = 0;
    uint32_t external_play_event = 0;
    bool manual_threads = false;
    bool volumes_applied = false;
    // What started, so that shutdown undoes only that.
    bool memory_started = false;
    bool stream_started = false;
    bool callback_queue_started = false;
    audiolib_thread main_thread;
    audiolib_thread callback_thread;
};

library_state& lib()
{
    static library_state state;
    return state;
}

uint32_t main_thread_entry(void* arg)
{
    auto* t = static_cast<audiolib_thread*>(arg);
    while (!t->stop.load(std::memory_order_acquire)) {
        audiolib_main_pass();
        os_sleep(16);
    }
    audiolib_tasks_release_all();
    return 0;
}

uint32_t callback_thread_entry(void* arg)
{
    auto* t = static_cast<audiolib_thread*>(arg);
    while (!t->stop.load(std::memory_order_acquire)) {
        audiolib_callback_wait(OS_WAIT_INFINITE);
        if (t->stop.load(std::memory_order_acquire)) {
            break;
        }
        audiolib_callback_drain();
    }
    return 0;
}

bool start_thread(audiolib_thread* t, const char* name, uint32_t stack, thread_entry_fn entry)
{
    std::snprintf(t->name, sizeof(t->name), "%s", name);
    t->stack_size = stack;
    t->stop.store(false, std::memory_order_release);
    if (lib().manual_threads) {
        return true;
    }
    t->handle = thread_create(entry, t, t->role, t->priority, t->name, t->stack_size);
    return t->handle != THREAD_HANDLE_NONE;
}

bool audio_callback_thread_start()
{
    if (!audiolib_callback_queue_init()) {
        return false;
    }
    lib().callback_queue_started = true;
    return start_thread(&lib().callback_thread, "Audio callback thread", 8256, callback_thread_entry);
}

void audio_callback_thread_stop()
{
    library_state& s = lib();
    if (!s.callback_queue_started) {
        return;
    }
    s.callback_thread.stop.store(true, std::memory_order_release);
    audiolib_callback_wake();
    if (s.callback_thread.handle != THREAD_HANDLE_NONE) {
        thread_wait(s.callback_thread.handle);
        s.callback_thread.handle = THREAD_HANDLE_NONE;
    }
    audiolib_callback_queue_term();
    s.callback_queue_started = false;
}

bool audio_main_thread_start()
{
    return start_thread(&lib().main_thread, "Main Audio Thread", 49152, main_thread_entry);
}

void audio_main_thread_stop()
{
    library_state& s = lib();
    s.main_thread.stop.store(true, std::memory_order_release);
    if (s.main_thread.handle != THREAD_HANDLE_NONE) {
        thread_wait(s.main_thread.handle);
        s.main_thread.handle = THREAD_HANDLE_NONE;
    } else {
        audiolib_tasks_release_all();
    }
}

void event_dispatch(const audiolib_callback_record& r)
{
    switch (r.type) {
        case AUDIOLIB_CB_BANK_LOAD_FAILED:
        case AUDIOLIB_CB_BANK_LOADED:
        case AUDIOLIB_CB_BANK_UNLOADED:
        case AUDIOLIB_CB_BANK_UNLOAD_FAILED:
            audiolib_soundbank_on_result(r.type, static_cast<uint32_t>(r.value));
            break;
        case AUDIOLIB_CB_STARTED:
        case AUDIOLIB_CB_MARKER:
        case AUDIOLIB_CB_PAUSED:
        case AUDIOLIB_CB_ENDED:
        case AUDIOLIB_CB_POST_FAILED:
            audiolib_on_node_event(r);
            break;
        case AUDIOLIB_CB_VOICE_LINE_ENDED:
            // The conversation player's line end; no conversation exists yet.
            break;
        case AUDIOLIB_CB_TRANSFER_DONE:
            audiolib_stream_transfer_done(r);
            break;
        default:
            break;
    }
}

void bank_load_callback(AkBankID, const void*, AKRESULT result, AkMemPoolId, void* cookie)
{
    const auto* bank = static_cast<const audiolib_soundbank_data*>(cookie);
    const uint32_t type =
        result == AK_Success || result == AK_BankAlreadyLoaded ? AUDIOLIB_CB_BANK_LOADED : AUDIOLIB_CB_BANK_LOAD_FAILED;
    audiolib_callback_post(type, bank != nullptr ? bank->id : 0);
}

void bank_unload_callback(AkBankID id, const void*, AKRESULT result, void*)
{
    const audiolib_soundbank_data* bank = audiolib_soundbank_find(id);
    audiolib_callback_post(result == AK_Success ? AUDIOLIB_CB_BANK_UNLOADED : AUDIOLIB_CB_BANK_UNLOAD_FAILED,
                           bank != nullptr ? bank->id : id);
}

int32_t create_pool_over(v_allocator* allocator, const char* name, uint32_t size)
{
    if (allocator == nullptr) {
        return -1;
    }
    const uint64_t total = uint64_t{size} + 8192;
    void* block = allocator->alloc(total, 2048);
    if (block == nullptr || total > 0xFFFFFFFFu) {
        return -1;
    }
    const auto bytes = static_cast<uint32_t>(total);
    const AkMemPoolId pool = AK::MemoryMgr::CreatePool(block, bytes, bytes, 9, 0);
    if (pool >= 0) {
        AK::MemoryMgr::SetPoolName(pool, name);
    }
    return pool;
}

// The kit's input-source callbacks over the microphone's own types.
void microphone_format(AkPlayingID playing_id, AkAudioFormat* format)
{
    audiolib_audio_format f{};
    audiolib_microphone_format(playing_id, &f);
    format->sample_rate = f.sample_rate;
    format->channels = f.channels;
    format->bits_per_sample = f.bits_per_sample;
    format->block_align = f.block_align;
    format->type = f.integer_samples != 0 ? AK_INT : AK_FLOAT;
    format->interleaved = true;
}

void microphone_execute(AkPlayingID playing_id, AkAudioBuffer* buffer)
{
    const uint32_t frames =
        audiolib_microphone_execute(playing_id, static_cast<int16_t*>(buffer->data), buffer->max_frames);
    buffer->valid_frames = static_cast<uint16_t>(frames);
    buffer->state = frames != 0 ? AK_DataReady : AK_NoMoreData;
}

}  // namespace

// ---- library state ----

const audiolib_init_settings& audiolib_settings()
{
    return lib().settings;
}

os_critical_section& audiolib_lock()
{
    return lib().lock;
}

uint32_t audiolib_pass_counter()
{
    return lib().pass_counter.load(std::memory_order_relaxed);
}

bool audiolib_initialised()
{
    return audiolib_flags().initialised.load(std::memory_order_acquire);
}

bool audiolib_kit_ready()
{
    return audiolib_flags().kit_ready.load(std::memory_order_acquire);
}

bool audiolib_shutting_down()
{
    return audiolib_flags().shutting_down.load(std::memory_order_acquire);
}

int32_t audiolib_output_channel_count()
{
    return 2;
}

uint32_t audiolib_2d_object_id()
{
    return lib().object_2d;
}

uint32_t audiolib_external_source_cookie()
{
    return lib().external_source_cookie;
}

uint32_t audiolib_external_play_event()
{
    return lib().external_play_event;
}

void audiolib_test_manual_threads(bool manual)
{
    lib().manual_threads = manual;
}

uint64_t audiolib_main_thread_handle()
{
    return lib().main_thread.handle;
}

uint64_t audiolib_callback_thread_handle()
{
    return lib().callback_thread.handle;
}

// ---- start-up ----

bool audiolib_preinit(const audiolib_preinit_callbacks* callbacks)
{
    audiolib_state_flags& flags = audiolib_flags();
    if (flags.preinitialised.load()) {
        return true;
    }
    library_state& s = lib();
    if (callbacks != nullptr) {
        s.settings.async_read_begin_default = callbacks->async_read_begin_default;
        s.settings.async_read_release = callbacks->async_read_release;
        s.settings.async_read_poll = callbacks->async_read_poll;
    }
    s.channel_count = 2;
    flags.shutting_down.store(false);
    flags.preinitialised.store(true);
    return true;
}

bool audiolib_kit_init()
{
    audiolib_state_flags& flags = audiolib_flags();
    if (flags.kit_initialised.load()) {
        return true;
    }
    library_state& s = lib();
    AkMemSettings memory;
    memory.max_pools = 32;
    memory.allocate = audiolib_alloc_hook;
    memory.free = audiolib_free_hook;
    memory.virtual_allocate = audiolib_virtual_alloc_hook;
    memory.virtual_free = audiolib_virtual_free_hook;
    // Marked before the call: a failed Init may have set up part of the
    // memory manager, which Term takes back.
    s.memory_started = true;
    if (AK::MemoryMgr::Init(&memory) != AK_Success) {
        return false;
    }

    AkStreamMgrSettings stream;
    AK::StreamMgr::GetDefaultSettings(stream);
    stream.memory_size = 0x100000;
    s.stream_started = true;
    if (AK::StreamMgr::Create(stream) != AK_Success) {
        return false;
    }

    AkDeviceSettings device;
    AK::StreamMgr::GetDefaultDeviceSettings(device);
    device.io_memory_size = s.settings.stream_io_memory;
    device.granularity = 32768;
    device.scheduler_type = AK_SCHEDULER_DEFERRED_LINED_UP;
    device.thread_properties.priority = 0;
    device.thread_properties.stack_size = 524288;
    device.max_concurrent_io = 18;
    if (!audiolib_stream_manager_init(&audiolib_stream_manager_instance(), device, s.settings.allocator)) {
        return false;
    }

    AkInitSettings init;
    AkPlatformInitSettings platform;
    AK::SoundEngine::GetDefaultInitSettings(init);
    AK::SoundEngine::GetDefaultPlatformInitSettings(platform);
    init.default_pool_size = s.settings.default_pool_size;
    init.default_pool_ratio_threshold = 0.95f;
    platform.window = s.settings.window;
    platform.lower_engine_thread.priority = 0;
    platform.lower_engine_thread.affinity_mask = s.settings.kit_cpu_mask;
    platform.lower_engine_thread.stack_size = 524288;
    platform.bank_manager_thread.priority = 0;
    platform.bank_manager_thread.affinity_mask = s.settings.kit_cpu_mask;
    platform.bank_manager_thread.stack_size = 524288;
    platform.lower_engine_pool_size = s.settings.lower_engine_pool_size;
    platform.lower_engine_pool_ratio_threshold = 0.85f;
    platform.refills_in_voice = 5;
    if (AK::SoundEngine::Init(&init, &platform) != AK_Success) {
        return false;
    }

    AK::MusicEngine::AkMusicSettings music;
    AK::MusicEngine::GetDefaultInitSettings(music);
    if (AK::MusicEngine::Init(&music) != AK_Success) {
        return false;
    }

    // Voice chat plays through the kit's input source, fed by the microphone.
    AK::SoundEngine::SetAudioInputCallbacks(microphone_execute, microphone_format);

    if (AK::SoundEngine::RegisterGameObj(0, "Main player") != AK_Success) {
        return false;
    }
    const AkGameObjectID listener = 0;
    if (AK::SoundEngine::SetDefaultListeners(&listener, 1) != AK_Success) {
        return false;
    }
    s.channel_count = 2;
    flags.kit_initialised.store(true);
    flags.kit_ready.store(true);
    return true;
}

int32_t audiolib_init(const audiolib_init_settings* settings)
{
    library_state& s = lib();
    audiolib_state_flags& flags = audiolib_flags();
    // 1.
    if (!flags.preinitialised.load()) {
        s.channel_count = 2;
        s.settings.stream_option = 0;
        flags.shutting_down.store(false);
        flags.preinitialised.store(true);
    }
    // 2.
    audiolib_globals_reset();
    s.volumes_applied = false;
    // 3.
    if (settings == nullptr || settings->async_read_begin == nullptr || settings->async_read_cancel == nullptr ||
        settings->async_read_release == nullptr || settings->async_read_poll == nullptr) {
        return -1;
    }
    s.settings = *settings;
    audiolib_rtpc_cache_reset();
    audiolib_tasks_reset();
    audiolib_listener_reset();
    s.pass_counter.store(0);
    // 4.
    s.external_source_cookie = audiolib_wwise_id_from_name("Default_Ext_Src_external_source");
    s.external_play_event = audiolib_wwise_id_from_name("voc_Default_Ext_Src_play");
    // 5.
    if (!audiolib_bank_name_pool_init()) {
        return -1;
    }
    // 6.
    if (!audiolib_language_select(settings->language)) {
        return -1;
    }
    // 7. to 13.
    if (!audio_callback_thread_start() || !audiolib_kit_init() || !audiolib_soundbank_init() ||
        !audiolib_playlist_init() || !audio_settings_load() || !audio_main_thread_start() || !audiolib_voice_init()) {
        return -1;
    }
    // 14.
    if (s.settings.post_init != nullptr) {
        s.settings.post_init(s.settings.allocator);
    }
    audiolib_soundbank_preload_ram_media();
    // 15.
    audiolib_cache_init();
    // 16.
    flags.initialised.store(true);
    flags.output_enabled.store(true);
    // 17.
    s.object_2d = audiolib_sound_object_create(nullptr, 1);
    audiolib_set_rtpc(AUDIOLIB_DISTANCE_PARAMETER, 0.0f, s.object_2d, 0.009f);
    audiolib_set_rtpc(AUDIOLIB_DISTANCE_PARAMETER, 0.0f, 0, 0.009f);
    return 0;
}

void audiolib_kit_term()
{
    library_state& s = lib();
    audiolib_state_flags& flags = audiolib_flags();
    flags.kit_ready.store(false);
    flags.kit_initialised.store(false);
    if (AK::SoundEngine::IsInitialized()) {
        AK::SoundEngine::StopAll(AK_INVALID_GAME_OBJECT);
        AK::SoundEngine::ClearPreparedEvents();
        AK::SoundEngine::UnregisterAllGameObj();
        AK::SoundEngine::ClearBanks();
        AK::MusicEngine::Term();
        AK::SoundEngine::Term();
    }
    if (s.stream_started) {
        audiolib_stream_manager_term(&audiolib_stream_manager_instance());
        AK::StreamMgr::Destroy();
        s.stream_started = false;
    }
    if (s.memory_started) {
        AK::MemoryMgr::Term();
        s.memory_started = false;
    }
}

void audiolib_shutdown()
{
    library_state& s = lib();
    audiolib_state_flags& flags = audiolib_flags();
    audiolib_set_output_enabled(false);
    if (audiolib_playlist_started()) {
        audiolib_release_all_objects();
    }
    audiolib_playlist_shutdown();
    flags.shutting_down.store(true);
    audio_settings_unload();
    audiolib_file_lookup_reset();
    audio_main_thread_stop();
    audiolib_kit_term();
    audiolib_stream_manager_stop();
    audio_callback_thread_stop();
    audiolib_soundbank_term();
    audiolib_audio_info_forget();
    flags.initialised.store(false);
    flags.preinitialised.store(false);
    s.object_2d = 0;
    if (s.settings.allocator != nullptr) {
        s.settings.allocator->release_all();
    }
    s.settings = {};
}

// ---- threads ----

void audiolib_main_pass()
{
    lib().pass_counter.fetch_add(1, std::memory_order_relaxed);
    if (audiolib_initialised()) {
        audiolib_tasks_run();
        audiolib_update_globals();
    }
}

uint32_t audiolib_callback_drain()
{
    uint32_t n = 0;
    audiolib_callback_record record;
    while (audiolib_callback_take(&record)) {
        event_dispatch(record);
        ++n;
    }
    return n;
}

void audiolib_wait_pass(uint32_t ms)
{
    if (lib().main_thread.handle == THREAD_HANDLE_NONE) {
        audiolib_main_pass();
        audiolib_callback_drain();
    } else {
        os_sleep(ms);
    }
}

// ---- global update ----

void audiolib_update_globals()
{
    library_state& s = lib();
    if (!audiolib_flags().kit_initialised.load() || !audiolib_kit_ready() || !audiolib_even_pass()) {
        return;
    }
    vector3 position;
    vector3 front;
    vector3 top;
    if (audiolib_listener_take_pending(&position, &front, &top)) {
        AkSoundPosition p;
        p.position = {position.x, position.y, position.z};
        p.front = {front.x, front.y, front.z};
        p.top = {top.x, top.y, top.z};
        AK::SoundEngine::SetPosition(0, p);
    }
    float send = 0;
    if (audiolib_health_update(audiolib_audio_settings_get().health_adjust_rate, &send)) {
        static const uint32_t health_id = audiolib_wwise_id_from_name(k_health_parameter);
        audiolib_set_kit_rtpc(nullptr, health_id, send);
    }
    if (!audiolib_get_output_enabled()) {
        for (uint32_t id : k_bus_parameters) {
            audiolib_set_kit_rtpc(nullptr, id, 0.0f);
        }
        s.volumes_applied = false;
    }
    if (audiolib_get_output_enabled()) {
        for (int32_t i = 0; i < AUDIOLIB_BUS_VOLUME_COUNT; ++i) {
            float volume = 0;
            if (audiolib_bus_volume_take(i, !s.volumes_applied, &volume)) {
                audiolib_set_kit_rtpc(nullptr, k_bus_parameters[i], volume);
            }
        }
        s.volumes_applied = true;
    }
    AK::SoundEngine::RenderAudio(true);
}

// ---- global controls ----

int32_t audiolib_set_state(uint32_t group, uint32_t state)
{
    if (!audiolib_initialised()) {
        return -1;
    }
    if (!audiolib_kit_ready()) {
        return -302;
    }
    return AK::SoundEngine::SetState(group, state) == AK_Success ? 0 : -99;
}

void audiolib_reset_voice_cooldowns()
{
    audiolib_voice_cooldowns_reset();
}

// ---- kit calls ----

int32_t audiolib_set_kit_rtpc(const void* object, uint32_t parameter, float value)
{
    if (!audiolib_kit_ready()) {
        return -302;
    }
    AkGameObjectID target = AK_INVALID_GAME_OBJECT;
    if (object != nullptr) {
        target = reinterpret_cast<uintptr_t>(object);
    } else if (!audiolib_global_rtpc_changed(parameter, value)) {
        return 0;
    }
    return AK::SoundEngine::SetRTPCValue(parameter, value, target, 0, AkCurveInterpolation_Linear, false) == AK_Success
               ? 0
               : -320;
}

int32_t audiolib_kit_load_bank(audiolib_soundbank_data* bank)
{
    if (!audiolib_flags().kit_initialised.load()) {
        return -1;
    }
    if (bank == nullptr) {
        return -100;
    }
    if (AK::SoundEngine::LoadBank(bank->id, bank_load_callback, bank, bank->pool_id) != AK_Success) {
        bank->bank_flags |= AUDIOLIB_BANK_LOAD_ERROR;
        return -305;
    }
    return 0;
}

int32_t audiolib_kit_unload_bank(audiolib_soundbank_data* bank)
{
    if (!audiolib_flags().kit_initialised.load()) {
        return -1;
    }
    if (bank == nullptr) {
        return -100;
    }
    return AK::SoundEngine::UnloadBank(bank->id, nullptr, bank_unload_callback, bank) == AK_Success ? 0 : -305;
}

int32_t audiolib_create_kit_pool(v_allocator* allocator, const char* name, uint32_t size)
{
    return create_pool_over(allocator, name, size);
}

int32_t audiolib_create_bank_pool(audiolib_soundbank_data* bank, uint32_t size)
{
    bank->pool_id = create_pool_over(lib().settings.allocator, bank->name, size);
    return bank->pool_id;
}

void* audiolib_alloc_hook(size_t size)
{
    return heap_alloc_locked(size, 2048);
}

void audiolib_free_hook(void* block)
{
    heap_free_locked(block);
}

void* audiolib_virtual_alloc_hook(void*, size_t size, uint32_t, uint32_t)
{
    void* address = os_vm_reserve(size);
    if (address != nullptr && !os_vm_commit(address, size)) {
        os_vm_release(address, size);
        return nullptr;
    }
    return address;
}

void audiolib_virtual_free_hook(void* address, size_t size, uint32_t)
{
    if (address != nullptr) {
        os_vm_decommit(address, size);
        os_vm_release(address, size);
    }
}
