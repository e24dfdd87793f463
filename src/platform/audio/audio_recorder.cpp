// The recorder backend: logs, scripted answers, notices on demand.
#include "platform/audio/audio_recorder.h"

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <string_view>
#include <vector>

#include "platform/audio/audio_internal.h"
#include "platform/os/os.h"

namespace {

struct script {
    int64_t result;
    uint32_t count;  // 0: for ever
};

struct recorded_post {
    AkPlayingID playing_id;
    AkUniqueID event;
    AkGameObjectID object;
    uint32_t flags;
    AkCallbackFunc callback;
    void* cookie;
};

struct bank_call {
    AkBankID bank;
    bool unload;
    AkBankCallbackFunc load;
    AkBankUnloadCallbackFunc unload_callback;
    void* cookie;
    AkMemPoolId pool;
};

struct recorded_transfer {
    AkAsyncIOTransferInfo info;
    bool done = false;
};

os_critical_section g_recorder_mutex;
std::string g_log;
std::map<std::string, std::deque<script>, std::less<>> g_scripts;
std::map<AkGameObjectID, std::string> g_objects;
std::vector<recorded_post> g_posts;
std::deque<bank_call> g_banks;
std::list<recorded_transfer> g_transfers;
AkPlayingID g_next_id = 1;
bool g_recorder_initialized = false;
// Silent: calls are answered and counted, their lines never formatted.
std::atomic<bool> g_silent{false};
std::atomic<uint64_t> g_calls{0};

std::string object_name(AkGameObjectID id)
{
    if (id == AK_INVALID_GAME_OBJECT) {
        return "global";
    }
    const auto it = g_objects.find(id);
    if (it != g_objects.end()) {
        return "\"" + it->second + "\"";
    }
    char text[32];
    std::snprintf(text, sizeof text, "#%" PRIu64, id);
    return text;
}

// The scripted answer for `call`, or `fallback`. Caller holds g_recorder_mutex.
int64_t answer(std::string_view call, int64_t fallback)
{
    if (g_scripts.empty()) {
        return fallback;
    }
    auto it = g_scripts.find(call);
    if (it == g_scripts.end() || it->second.empty()) {
        return fallback;
    }
    script& s = it->second.front();
    const int64_t r = s.result;
    if (s.count > 0 && --s.count == 0) {
        it->second.pop_front();
    }
    return r;
}

// Counts one call and logs it unless silent: `args()` formats the
// arguments only for a line that is written. Caller holds g_recorder_mutex.
template <typename Args>
void line(std::string_view call, const Args& args, int64_t result)
{
    g_calls.fetch_add(1, std::memory_order_relaxed);
    if (g_silent.load(std::memory_order_relaxed)) {
        return;
    }
    char tail[32];
    std::snprintf(tail, sizeof tail, " -> %" PRId64 "\n", result);
    g_log.append(call);
    g_log += '(';
    g_log += args();
    g_log += ')';
    g_log += tail;
}

// Arguments that are already text.
auto text(const char* args)
{
    return [args] { return std::string(args); };
}

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...)
{
    char text[512];
    va_list args;
    va_start(args, f);
    std::vsnprintf(text, sizeof text, f, args);
    va_end(args);
    return text;
}

// Logs one call and answers it.
template <typename Args>
AKRESULT call(const char* name, const Args& args, AKRESULT fallback = AK_Success)
{
    const os_critical_section_scope lock(g_recorder_mutex);
    const auto r = static_cast<AKRESULT>(answer(name, fallback));
    line(name, args, r);
    return r;
}

std::string position_text(const AkSoundPosition& p)
{
    return format("(%g %g %g) front (%g %g %g) top (%g %g %g)", double(p.position.x), double(p.position.y),
                  double(p.position.z), double(p.front.x), double(p.front.y), double(p.front.z), double(p.top.x),
                  double(p.top.y), double(p.top.z));
}

void recorder_on_transfer(AkAsyncIOTransferInfo* info, AKRESULT result)
{
    const os_critical_section_scope lock(g_recorder_mutex);
    for (recorded_transfer& t : g_transfers) {
        if (&t.info == info) {
            t.done = true;
            if (!g_silent.load(std::memory_order_relaxed)) {
                g_log += format("transfer %" PRIu64 " %u -> %d\n", info->file_position, info->requested_size, result);
            }
        }
    }
}

}  // namespace

namespace audio_internal::recorder {
namespace {

AKRESULT note(const char* name, const char* args, AKRESULT result)
{
    return call(name, text(args), result);
}

AKRESULT init(const AkInitSettings*, const AkPlatformInitSettings*)
{
    const AKRESULT r = call("SoundEngine::Init", text(""));
    const os_critical_section_scope lock(g_recorder_mutex);
    g_recorder_initialized = r == AK_Success;
    return r;
}

bool initialized()
{
    const os_critical_section_scope lock(g_recorder_mutex);
    return g_recorder_initialized;
}

void term()
{
    call("SoundEngine::Term", text(""));
    const os_critical_section_scope lock(g_recorder_mutex);
    g_recorder_initialized = false;
}

AKRESULT register_object(AkGameObjectID object, const char* name)
{
    const os_critical_section_scope lock(g_recorder_mutex);
    const auto r = static_cast<AKRESULT>(answer("SoundEngine::RegisterGameObj", AK_Success));
    if (r == AK_Success && g_objects.find(object) == g_objects.end()) {
        g_objects[object] = name != nullptr ? name : "";
    }
    line(
        "SoundEngine::RegisterGameObj", [&] { return object_name(object); }, r);
    return r;
}

AKRESULT unregister_object(AkGameObjectID object)
{
    const os_critical_section_scope lock(g_recorder_mutex);
    const auto r = static_cast<AKRESULT>(answer("SoundEngine::UnregisterGameObj", AK_Success));
    line(
        "SoundEngine::UnregisterGameObj", [&] { return object_name(object); }, r);
    if (r == AK_Success) {
        g_objects.erase(object);
    }
    return r;
}

AKRESULT unregister_all()
{
    const os_critical_section_scope lock(g_recorder_mutex);
    const auto r = static_cast<AKRESULT>(answer("SoundEngine::UnregisterAllGameObj", AK_Success));
    line("SoundEngine::UnregisterAllGameObj", text(""), r);
    if (r == AK_Success) {
        g_objects.clear();
    }
    return r;
}

AKRESULT set_default_listeners(const AkGameObjectID* listeners, uint32_t count)
{
    std::string args;
    {
        const os_critical_section_scope lock(g_recorder_mutex);
        for (uint32_t i = 0; listeners != nullptr && i < count; ++i) {
            args += (i ? ", " : "") + object_name(listeners[i]);
        }
    }
    return call("SoundEngine::SetDefaultListeners", [&] { return args; });
}

AKRESULT set_positions(AkGameObjectID object, const AkSoundPosition* positions, uint32_t count, bool multiple)
{
    const os_critical_section_scope lock(g_recorder_mutex);
    const char* name = multiple ? "SoundEngine::SetMultiplePositions" : "SoundEngine::SetPosition";
    const auto r = static_cast<AKRESULT>(answer(name, AK_Success));
    line(
        name,
        [&] {
            std::string args = object_name(object);
            for (uint32_t i = 0; positions != nullptr && i < count; ++i) {
                args += ", " + position_text(positions[i]);
            }
            return args;
        },
        r);
    return r;
}

AKRESULT set_position(AkGameObjectID object, const AkSoundPosition& position)
{
    return set_positions(object, &position, 1, false);
}

AKRESULT set_multiple_positions(AkGameObjectID object, const AkSoundPosition* positions, uint16_t count,
                                AkMultiPositionType)
{
    return set_positions(object, positions, count, true);
}

AKRESULT set_obstruction(AkGameObjectID object, AkGameObjectID listener, float obstruction, float occlusion)
{
    const os_critical_section_scope lock(g_recorder_mutex);
    const auto r = static_cast<AKRESULT>(answer("SoundEngine::SetObjectObstructionAndOcclusion", AK_Success));
    line(
        "SoundEngine::SetObjectObstructionAndOcclusion",
        [&] {
            return object_name(object) + ", " + object_name(listener) +
                   format(", %g, %g", double(obstruction), double(occlusion));
        },
        r);
    return r;
}

AKRESULT set_aux_sends(AkGameObjectID object, const AkAuxSendValue* sends, uint32_t count)
{
    const os_critical_section_scope lock(g_recorder_mutex);
    const auto r = static_cast<AKRESULT>(answer("SoundEngine::SetGameObjectAuxSendValues", AK_Success));
    line(
        "SoundEngine::SetGameObjectAuxSendValues",
        [&] {
            std::string args = object_name(object);
            for (uint32_t i = 0; sends != nullptr && i < count; ++i) {
                args += format(", %08X %g", sends[i].aux_bus, double(sends[i].level));
            }
            return args;
        },
        r);
    return r;
}

AkPlayingID post_event(AkUniqueID event, AkGameObjectID object, uint32_t flags, AkCallbackFunc callback, void* cookie,
                       uint32_t external_count, const AkExternalSourceInfo* externals)
{
    const AkExternalSourceInfo* external = external_count > 0 ? externals : nullptr;
    const os_critical_section_scope lock(g_recorder_mutex);
    AkPlayingID id = g_next_id;
    const auto r = static_cast<AkPlayingID>(answer("SoundEngine::PostEvent", id));
    if (r == id) {
        g_next_id = g_next_id + 1 == 0 ? 1 : g_next_id + 1;
    }
    if (r != 0) {
        g_posts.push_back(recorded_post{r, event, object, flags, callback, cookie});
    }
    line(
        "SoundEngine::PostEvent",
        [&] {
            std::string args = format("%08X, ", event) + object_name(object) + format(", 0x%X", flags);
            if (external != nullptr) {
                args += format(", external %08X codec %u file %08X", external->cookie, external->codec, external->file);
            }
            return args;
        },
        r);
    return r;
}

void set_input_callbacks(AkAudioInputExecuteFunc execute, AkAudioInputFormatFunc)
{
    note("SoundEngine::SetAudioInputCallbacks", execute != nullptr ? "set" : "none", AK_Success);
}

AKRESULT execute_action(AkUniqueID event, AkActionOnEventType action, AkGameObjectID object, AkTimeMs ms,
                        AkPlayingID playing_id)
{
    const os_critical_section_scope lock(g_recorder_mutex);
    const auto r = static_cast<AKRESULT>(answer("SoundEngine::ExecuteActionOnEvent", AK_Success));
    line(
        "SoundEngine::ExecuteActionOnEvent",
        [&] {
            return format("%08X, %d, ", event, action) + object_name(object) + format(", %d ms, %u", ms, playing_id);
        },
        r);
    return r;
}

AKRESULT seek(AkUniqueID event, AkGameObjectID object, AkTimeMs ms, bool snap, AkPlayingID playing_id)
{
    const os_critical_section_scope lock(g_recorder_mutex);
    const auto r = static_cast<AKRESULT>(answer("SoundEngine::SeekOnEvent", AK_Success));
    line(
        "SoundEngine::SeekOnEvent",
        [&] {
            return format("%08X, ", event) + object_name(object) +
                   format(", %d ms, %s, %u", ms, snap ? "snap" : "exact", playing_id);
        },
        r);
    return r;
}

void stop_playing_id(AkPlayingID playing_id, AkTimeMs ms)
{
    call("SoundEngine::StopPlayingID", [&] { return format("%u, %d ms", playing_id, ms); });
}

void stop_all(AkGameObjectID object)
{
    const os_critical_section_scope lock(g_recorder_mutex);
    const auto r = static_cast<AKRESULT>(answer("SoundEngine::StopAll", AK_Success));
    line(
        "SoundEngine::StopAll", [&] { return object_name(object); }, r);
}

AKRESULT set_rtpc(AkRtpcID parameter, float value, AkGameObjectID object, AkTimeMs ms)
{
    const os_critical_section_scope lock(g_recorder_mutex);
    const auto r = static_cast<AKRESULT>(answer("SoundEngine::SetRTPCValue", AK_Success));
    line(
        "SoundEngine::SetRTPCValue",
        [&] { return format("%08X, %g, ", parameter, double(value)) + object_name(object) + format(", %d ms", ms); },
        r);
    return r;
}

AKRESULT set_switch(AkSwitchGroupID group, AkSwitchStateID state, AkGameObjectID object)
{
    const os_critical_section_scope lock(g_recorder_mutex);
    const auto r = static_cast<AKRESULT>(answer("SoundEngine::SetSwitch", AK_Success));
    line(
        "SoundEngine::SetSwitch", [&] { return format("%08X, %08X, ", group, state) + object_name(object); }, r);
    return r;
}

AKRESULT set_state(AkStateGroupID group, AkStateID state)
{
    return call("SoundEngine::SetState", [&] { return format("%08X, %08X", group, state); });
}

AKRESULT render()
{
    return call("SoundEngine::RenderAudio", text(""));
}

AKRESULT load_bank(AkBankID bank, AkBankCallbackFunc callback, void* cookie, AkMemPoolId pool)
{
    const os_critical_section_scope lock(g_recorder_mutex);
    const auto r = static_cast<AKRESULT>(answer("SoundEngine::LoadBank", AK_Success));
    if (r == AK_Success) {
        g_banks.push_back(bank_call{bank, false, callback, nullptr, cookie, pool});
    }
    line(
        "SoundEngine::LoadBank", [&] { return format("%08X, pool %d", bank, pool); }, r);
    return r;
}

AKRESULT unload_bank(AkBankID bank, AkBankUnloadCallbackFunc callback, void* cookie)
{
    const os_critical_section_scope lock(g_recorder_mutex);
    const auto r = static_cast<AKRESULT>(answer("SoundEngine::UnloadBank", AK_Success));
    if (r == AK_Success) {
        g_banks.push_back(bank_call{bank, true, nullptr, callback, cookie, -1});
    }
    line(
        "SoundEngine::UnloadBank", [&] { return format("%08X", bank); }, r);
    return r;
}

AKRESULT clear_banks()
{
    return call("SoundEngine::ClearBanks", text(""));
}
AKRESULT clear_prepared()
{
    return call("SoundEngine::ClearPreparedEvents", text(""));
}

AKRESULT bank_io_settings(float throughput, int8_t priority)
{
    return call("SoundEngine::SetBankLoadIOSettings", [&] { return format("%g, %d", double(throughput), priority); });
}

}  // namespace
}  // namespace audio_internal::recorder

namespace audio_internal {

const backend_calls k_recorder_backend = {
    .kind = audio_backend::recorder,
    .init = recorder::init,
    .initialized = recorder::initialized,
    .term = recorder::term,
    .register_object = recorder::register_object,
    .unregister_object = recorder::unregister_object,
    .unregister_all = recorder::unregister_all,
    .set_default_listeners = recorder::set_default_listeners,
    .set_position = recorder::set_position,
    .set_multiple_positions = recorder::set_multiple_positions,
    .set_obstruction = recorder::set_obstruction,
    .set_aux_sends = recorder::set_aux_sends,
    .post_event = recorder::post_event,
    .set_input_callbacks = recorder::set_input_callbacks,
    .execute_action = recorder::execute_action,
    .seek = recorder::seek,
    .stop_playing_id = recorder::stop_playing_id,
    .stop_all = recorder::stop_all,
    .set_rtpc = recorder::set_rtpc,
    .set_switch = recorder::set_switch,
    .set_state = recorder::set_state,
    .render = recorder::render,
    .load_bank = recorder::load_bank,
    .unload_bank = recorder::unload_bank,
    .clear_banks = recorder::clear_banks,
    .clear_prepared = recorder::clear_prepared,
    .bank_io_settings = recorder::bank_io_settings,
    .note = recorder::note,
};

}  // namespace audio_internal

void audio_recorder_reset()
{
    const os_critical_section_scope lock(g_recorder_mutex);
    g_log.clear();
    g_scripts.clear();
    g_objects.clear();
    g_posts.clear();
    g_banks.clear();
    g_transfers.clear();
    g_next_id = 1;
    g_recorder_initialized = false;
    g_silent = false;
    g_calls = 0;
}

std::string audio_recorder_log()
{
    const os_critical_section_scope lock(g_recorder_mutex);
    return g_log;
}

void audio_recorder_clear_log()
{
    const os_critical_section_scope lock(g_recorder_mutex);
    g_log.clear();
}

void audio_recorder_set_silent(bool silent)
{
    g_silent = silent;
}

uint64_t audio_recorder_calls()
{
    return g_calls.load();
}

void audio_recorder_script(const char* call_name, int64_t result, uint32_t count)
{
    const os_critical_section_scope lock(g_recorder_mutex);
    g_scripts[call_name].push_back(script{result, count});
}

namespace {

// Finds the post and copies it out (the callback runs without the lock).
bool take_post(AkPlayingID id, uint32_t kind, bool remove, recorded_post* out)
{
    const os_critical_section_scope lock(g_recorder_mutex);
    for (size_t i = 0; i < g_posts.size(); ++i) {
        if (g_posts[i].playing_id != id) {
            continue;
        }
        *out = g_posts[i];
        if (remove) {
            g_posts.erase(g_posts.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return (out->flags & kind) != 0 && out->callback != nullptr;
    }
    return false;
}

}  // namespace

bool audio_recorder_deliver_duration(AkPlayingID playing_id, float duration_ms)
{
    recorded_post p;
    if (!take_post(playing_id, AK_Duration, false, &p)) {
        return false;
    }
    AkDurationCallbackInfo info;
    info.cookie = p.cookie;
    info.game_object = p.object;
    info.playing_id = p.playing_id;
    info.event_id = p.event;
    info.duration_ms = duration_ms;
    p.callback(AK_Duration, &info);
    return true;
}

bool audio_recorder_deliver_marker(AkPlayingID playing_id, uint32_t position_frames, const char* label)
{
    recorded_post p;
    if (!take_post(playing_id, AK_Marker, false, &p)) {
        return false;
    }
    AkMarkerCallbackInfo info;
    info.cookie = p.cookie;
    info.game_object = p.object;
    info.playing_id = p.playing_id;
    info.event_id = p.event;
    info.position_frames = position_frames;
    info.label = label != nullptr ? label : "";
    p.callback(AK_Marker, &info);
    return true;
}

bool audio_recorder_deliver_end(AkPlayingID playing_id)
{
    recorded_post p;
    if (!take_post(playing_id, AK_EndOfEvent, true, &p)) {
        return false;
    }
    AkEventCallbackInfo info;
    info.cookie = p.cookie;
    info.game_object = p.object;
    info.playing_id = p.playing_id;
    info.event_id = p.event;
    p.callback(AK_EndOfEvent, &info);
    return true;
}

bool audio_recorder_deliver_bank(AkBankID bank, AKRESULT result)
{
    bank_call c{};
    {
        const os_critical_section_scope lock(g_recorder_mutex);
        auto it = g_banks.begin();
        while (it != g_banks.end() && it->bank != bank) {
            ++it;
        }
        if (it == g_banks.end()) {
            return false;
        }
        c = *it;
        g_banks.erase(it);
    }
    if (c.unload && c.unload_callback != nullptr) {
        c.unload_callback(c.bank, nullptr, result, c.cookie);
    } else if (!c.unload && c.load != nullptr) {
        c.load(c.bank, nullptr, result, c.pool, c.cookie);
    }
    return true;
}

AKRESULT audio_recorder_open(AkFileID file, AkFileDesc* out)
{
    IAkFileLocationResolver* resolver = AK::StreamMgr::GetFileLocationResolver();
    if (resolver == nullptr) {
        return AK_Fail;
    }
    AkFileSystemFlags flags;
    bool sync = true;
    const AKRESULT r = resolver->Open(file, AK_OpenModeRead, &flags, sync, *out);
    const os_critical_section_scope lock(g_recorder_mutex);
    line(
        "open", [&] { return format("%08X", file); }, r);
    return r;
}

AKRESULT audio_recorder_read(AkFileDesc& file, uint64_t position, uint32_t size, void* buffer)
{
    IAkIOHookDeferred* hook = audio_internal::stream_hook();
    if (hook == nullptr) {
        return AK_Fail;
    }
    recorded_transfer* t = nullptr;
    {
        const os_critical_section_scope lock(g_recorder_mutex);
        g_transfers.emplace_back();
        t = &g_transfers.back();
        t->info.buffer = buffer;
        t->info.file_position = position;
        t->info.buffer_size = size;
        t->info.requested_size = size;
        t->info.callback = recorder_on_transfer;
    }
    const AkIoHeuristics heuristics;
    const AKRESULT r = hook->Read(file, heuristics, t->info);
    const os_critical_section_scope lock(g_recorder_mutex);
    if (r != AK_Success) {
        t->done = true;
    }
    line(
        "read", [&] { return format("%" PRIu64 ", %u", position, size); }, r);
    return r;
}

bool audio_recorder_cancel(AkFileDesc& file, uint64_t position)
{
    IAkIOHookDeferred* hook = audio_internal::stream_hook();
    AkAsyncIOTransferInfo* info = nullptr;
    {
        const os_critical_section_scope lock(g_recorder_mutex);
        for (recorded_transfer& t : g_transfers) {
            if (!t.done && t.info.file_position == position) {
                info = &t.info;
            }
        }
    }
    if (hook == nullptr || info == nullptr) {
        return false;
    }
    bool all = false;
    hook->Cancel(file, *info, all);
    return true;
}

uint32_t audio_recorder_reads_in_flight()
{
    const os_critical_section_scope lock(g_recorder_mutex);
    uint32_t n = 0;
    for (const recorded_transfer& t : g_transfers) {
        n += t.done ? 0 : 1;
    }
    return n;
}

AKRESULT audio_recorder_close(AkFileDesc& file)
{
    IAkIOHookDeferred* hook = audio_internal::stream_hook();
    const AKRESULT r = hook != nullptr ? hook->Close(file) : AK_Fail;
    const os_critical_section_scope lock(g_recorder_mutex);
    line("close", text(""), r);
    return r;
}
