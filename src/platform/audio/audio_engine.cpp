// The sound-engine calls, each handed to the backend audio_select_backend
// chose: the engine here or the recorder (audio_recorder.cpp). The engine
// validates what it can answer at once and queues a command for the mixer
// (RegisterGameObj acts at once); the bank thread loads and unloads banks;
// notices are handed to their callbacks on the notices thread (SDL device)
// or on the caller of audio_deliver_notices (offline device), never with a
// layer lock held.
//
// Lock order: bank_op_mutex, then mixer_mutex, then any one of
// objects_mutex, commands_mutex, banks_mutex, requests_mutex,
// notices_mutex (those five are never held together).
#include "platform/audio/audio_engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "platform/os/os.h"

namespace audio_internal::engine {
namespace {

state* g_state = nullptr;
std::atomic<bool> g_initialized{false};
// Pointers: a process that ends without Term must not end in the threads'
// destructors.
std::thread* g_bank_thread = nullptr;
std::thread* g_notices_thread = nullptr;
audio_device_kind g_default_device = audio_device_kind::sdl;
bool g_music = false;

void join(std::thread*& thread)
{
    thread->join();
    delete thread;
    thread = nullptr;
}

template <typename T>
T* make_array(uint32_t count)
{
    void* p = memory_alloc(sizeof(T) * count);
    if (p == nullptr) {
        return nullptr;
    }
    std::memset(p, 0, sizeof(T) * count);
    return static_cast<T*>(p);
}

bool finite3(const AkVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool object_registered(state& s, AkGameObjectID id)
{
    const os_critical_section_scope lock(s.objects_mutex);
    for (uint32_t i = 0; i < k_max_objects; ++i) {
        if (s.objects[i].used && s.objects[i].id == id) {
            return true;
        }
    }
    return false;
}

// Appends commands as one piece of the pending batch; false when full.
bool queue(state& s, const command* cmds, uint32_t count)
{
    const os_critical_section_scope lock(s.commands_mutex);
    if (s.command_tail - s.command_head + count > k_max_commands) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        s.commands[(s.command_tail + i) % k_max_commands] = cmds[i];
    }
    s.command_tail += count;
    return true;
}

bool queue_one(state& s, const command& c)
{
    return queue(s, &c, 1);
}

const bank_event* find_event_locked(state& s, AkUniqueID id)
{
    for (uint32_t i = 0; i < s.bank_count; ++i) {
        if (const bank_event* e = bank_find(s.banks[i]->events, s.banks[i]->event_count, id)) {
            return e;
        }
    }
    return nullptr;
}

bool event_known(state& s, AkUniqueID id)
{
    const os_critical_section_scope lock(s.banks_mutex);
    return find_event_locked(s, id) != nullptr;
}

// ---- bank loading ----

// One load's transfers, completed by the hook on its own threads.
struct load_io {
    os_critical_section mutex;
    os_event completed{false, false};  // auto-reset: the loader is its one waiter
    uint32_t in_flight = 0;
    bool failed = false;
};

struct transfer_slot {
    AkAsyncIOTransferInfo info;
    load_io* io;
    bool busy;
};

void on_transfer(AkAsyncIOTransferInfo* transfer, AKRESULT result)
{
    auto* slot = static_cast<transfer_slot*>(transfer->cookie);
    load_io* io = slot->io;
    const os_critical_section_scope lock(io->mutex);
    if (result != AK_Success) {
        io->failed = true;
    }
    slot->busy = false;
    --io->in_flight;
    // Set under the lock: the loader takes `io` off its stack once it can
    // take the lock and sees nothing in flight.
    io->completed.set();
}

void bank_notice(const bank_request& r, AKRESULT result)
{
    notice n{};
    n.kind = r.unload ? notice_kind::bank_unload : notice_kind::bank_load;
    n.bank_callback = r.load_callback;
    n.unload_callback = r.unload_callback;
    n.cookie = r.cookie;
    n.bank = r.bank;
    n.result = result;
    n.pool = r.pool;
    push_notice(n);
}

// Reads the whole file through the resolver and the deferred hook.
uint8_t* read_bank_file(state& s, AkBankID id, AkMemPoolId pool, size_t* size)
{
    IAkFileLocationResolver* resolver = AK::StreamMgr::GetFileLocationResolver();
    IAkIOHookDeferred* hook = stream_hook();
    if (resolver == nullptr || hook == nullptr) {
        debug_error(false, "audio", "bank %08X: no stream device to read it", id);
        return nullptr;
    }
    AkFileDesc desc;
    AkFileSystemFlags flags;
    bool sync_open = true;
    if (resolver->Open(id, AK_OpenModeRead, &flags, sync_open, desc) != AK_Success) {
        debug_error(false, "audio", "bank %08X: the resolver cannot open it", id);
        return nullptr;
    }
    const uint32_t block = hook->GetBlockSize(desc);
    uint32_t granule = stream_granularity();
    if (block > 0 && granule % block != 0) {
        granule -= granule % block;
    }
    if (desc.file_size <= 0 || desc.file_size > (int64_t{1} << 30) || granule == 0) {
        debug_error(false, "audio", "bank %08X: file size %lld cannot be read", id,
                    static_cast<long long>(desc.file_size));
        hook->Close(desc);
        return nullptr;
    }
    const auto total = static_cast<size_t>(desc.file_size);
    auto* buffer = static_cast<uint8_t*>(memory_alloc(total, pool));
    if (buffer == nullptr) {
        debug_error(false, "audio", "bank %08X: %zu bytes cannot be had from %s", id, total,
                    pool >= 0 ? "its pool" : "the allocate hook");
        hook->Close(desc);
        return nullptr;
    }
    load_io io;
    constexpr uint32_t k_slots = 18;
    transfer_slot slots[k_slots] = {};
    const uint32_t parallel = std::min<uint32_t>(k_slots, std::max<uint32_t>(1, stream_max_concurrent()));
    size_t next = 0;
    bool refused = false;
    io.mutex.enter();
    while (true) {
        while (!io.failed && !refused && next < total && io.in_flight < parallel) {
            transfer_slot* slot = nullptr;
            for (transfer_slot& t : slots) {
                if (!t.busy) {
                    slot = &t;
                    break;
                }
            }
            const auto length = static_cast<uint32_t>(std::min<size_t>(granule, total - next));
            slot->io = &io;
            slot->busy = true;
            slot->info = AkAsyncIOTransferInfo{};
            slot->info.buffer = buffer + next;
            slot->info.file_position = next;
            slot->info.buffer_size = length;
            slot->info.requested_size = length;
            slot->info.callback = on_transfer;
            slot->info.cookie = slot;
            AkIoHeuristics heuristics;
            heuristics.priority = s.io_priority;
            heuristics.deadline_ms = s.io_throughput > 0 ? static_cast<float>(length) / s.io_throughput : 0;
            ++io.in_flight;
            // The hook may complete on its thread at once: never hold our
            // lock across Read.
            io.mutex.leave();
            const AKRESULT r = hook->Read(desc, heuristics, slot->info);
            io.mutex.enter();
            if (r != AK_Success) {
                slot->busy = false;
                --io.in_flight;
                refused = true;
                break;
            }
            next += length;
        }
        if ((io.failed || refused) && io.in_flight > 0) {
            for (transfer_slot& t : slots) {
                if (t.busy) {
                    bool all = false;
                    io.mutex.leave();
                    hook->Cancel(desc, t.info, all);
                    io.mutex.enter();
                }
            }
        }
        if (io.in_flight == 0 && (io.failed || refused || next >= total)) {
            break;
        }
        // A completion after the look above leaves the event set.
        io.mutex.leave();
        io.completed.wait();
        io.mutex.enter();
    }
    const bool ok = !io.failed && !refused;
    io.mutex.leave();
    hook->Close(desc);
    if (!ok) {
        debug_error(false, "audio", "bank %08X: a read %s", id, refused ? "was refused" : "failed");
        memory_free(buffer, pool);
        return nullptr;
    }
    *size = total;
    return buffer;
}

void do_load(state& s, const bank_request& r)
{
    {
        const os_critical_section_scope lock(s.banks_mutex);
        for (uint32_t i = 0; i < s.bank_count; ++i) {
            if (s.banks[i]->id == r.bank) {
                bank_notice(r, AK_BankAlreadyLoaded);
                return;
            }
        }
        if (s.bank_count == k_max_banks) {
            debug_error(false, "audio", "bank %08X: %u banks are loaded already", r.bank, k_max_banks);
            bank_notice(r, AK_Fail);
            return;
        }
    }
    size_t size = 0;
    uint8_t* bytes = read_bank_file(s, r.bank, r.pool, &size);
    if (bytes == nullptr) {
        bank_notice(r, AK_Fail);
        return;
    }
    // Only this thread (or ClearBanks, excluded by bank_op_mutex) changes
    // the registry, so the list stays valid while parsing unlocked.
    loaded_bank* others[k_max_banks];
    uint32_t other_count = 0;
    {
        const os_critical_section_scope lock(s.banks_mutex);
        other_count = s.bank_count;
        std::memcpy(others, s.banks, sizeof(loaded_bank*) * other_count);
    }
    char error[320];
    loaded_bank* bank = bank_parse(bytes, size, r.pool, others, other_count, error, sizeof error);
    if (bank == nullptr) {
        memory_free(bytes, r.pool);
        debug_error(false, "audio", "%s", error);
        bank_notice(r, AK_Fail);
        return;
    }
    if (bank->id != r.bank) {
        debug_error(false, "audio", "bank %08X: the file holds bank %08X", r.bank, bank->id);
        bank_free(bank);
        bank_notice(r, AK_Fail);
        return;
    }
    {
        const os_critical_section_scope lock(s.mixer_mutex);
        s.mixer_banks[s.mixer_bank_count++] = bank;
    }
    {
        const os_critical_section_scope lock(s.banks_mutex);
        s.banks[s.bank_count++] = bank;
    }
    bank_notice(r, AK_Success);
}

// Unregisters and frees one bank; false when another bank still uses it.
bool unload_one(state& s, AkBankID id, bool* found)
{
    loaded_bank* bank = nullptr;
    {
        const os_critical_section_scope lock(s.banks_mutex);
        for (uint32_t i = 0; i < s.bank_count && bank == nullptr; ++i) {
            if (s.banks[i]->id == id) {
                bank = s.banks[i];
            }
        }
        *found = bank != nullptr;
        if (bank == nullptr) {
            return false;
        }
        for (uint32_t i = 0; i < s.bank_count; ++i) {
            for (uint32_t k = 0; k < s.banks[i]->uses_bank_count; ++k) {
                if (s.banks[i] != bank && s.banks[i]->uses_bank[k] == id) {
                    debug_error(false, "audio", "bank %08X: bank %08X still uses its buses, curves or groups", id,
                                s.banks[i]->id);
                    return false;
                }
            }
        }
        for (uint32_t i = 0; i < s.bank_count; ++i) {
            if (s.banks[i] == bank) {
                s.banks[i] = s.banks[--s.bank_count];
                break;
            }
        }
    }
    {
        const os_critical_section_scope lock(s.mixer_mutex);
        mixer_drop_bank(s, bank);
    }
    bank_free(bank);
    return true;
}

void bank_thread_main()
{
    os_thread_set_current_name("audio banks");
    state& s = *g_state;
    while (true) {
        bank_request r;
        {
            const os_critical_section_scope lock(s.requests_mutex);
            os_wait_until(s.requests_mutex, s.requests_wake, [&] { return s.bank_thread_stop || s.request_count > 0; });
            if (s.request_count == 0) {
                return;
            }
            r = s.requests[s.request_head];
            s.request_head = (s.request_head + 1) % k_max_bank_requests;
            --s.request_count;
        }
        const os_critical_section_scope op(s.bank_op_mutex);
        if (r.unload) {
            bool found = false;
            const bool ok = unload_one(s, r.bank, &found);
            bank_notice(r, ok ? AK_Success : AK_Fail);
        } else {
            do_load(s, r);
        }
    }
}

bool request(state& s, const bank_request& r)
{
    {
        const os_critical_section_scope lock(s.requests_mutex);
        if (s.request_count == k_max_bank_requests) {
            return false;
        }
        s.requests[(s.request_head + s.request_count) % k_max_bank_requests] = r;
        ++s.request_count;
    }
    s.requests_wake.set();
    return true;
}

// ---- notices ----

bool pop_notice(state& s, notice* out)
{
    const os_critical_section_scope lock(s.notices_mutex);
    if (s.notice_count == 0) {
        return false;
    }
    *out = s.notices[s.notice_head];
    s.notice_head = (s.notice_head + 1) % k_max_notices;
    if (--s.notice_count == 0) {
        s.notices_pending.reset();
    }
    return true;
}

void deliver(const notice& n)
{
    switch (n.kind) {
        case notice_kind::bank_load:
            if (n.bank_callback != nullptr) {
                n.bank_callback(n.bank, nullptr, n.result, n.pool, n.cookie);
            }
            return;
        case notice_kind::bank_unload:
            if (n.unload_callback != nullptr) {
                n.unload_callback(n.bank, nullptr, n.result, n.cookie);
            }
            return;
        case notice_kind::event:
            break;
    }
    if (n.callback == nullptr) {
        return;
    }
    if (n.type == AK_Marker) {
        AkMarkerCallbackInfo info;
        info.cookie = n.cookie;
        info.game_object = n.object;
        info.playing_id = n.playing_id;
        info.event_id = n.event_id;
        info.position_frames = n.position;
        info.label = n.label;
        n.callback(n.type, &info);
    } else if (n.type == AK_Duration) {
        AkDurationCallbackInfo info;
        info.cookie = n.cookie;
        info.game_object = n.object;
        info.playing_id = n.playing_id;
        info.event_id = n.event_id;
        info.duration_ms = n.duration_ms;
        info.node_id = n.node_id;
        info.media_id = n.media_id;
        n.callback(n.type, &info);
    } else {
        AkEventCallbackInfo info;
        info.cookie = n.cookie;
        info.game_object = n.object;
        info.playing_id = n.playing_id;
        info.event_id = n.event_id;
        n.callback(n.type, &info);
    }
}

void notices_thread_main()
{
    os_thread_set_current_name("audio notices");
    state& s = *g_state;
    while (true) {
        {
            const os_critical_section_scope lock(s.notices_mutex);
            os_wait_until(s.notices_mutex, s.notices_wake, [&] { return s.notices_stop || s.notice_count > 0; });
            if (s.notices_stop && s.notice_count == 0) {
                return;
            }
        }
        notice n;
        while (pop_notice(s, &n)) {
            deliver(n);
        }
    }
}

void sdl_mix(uint32_t frames, float* out)
{
    state& s = *g_state;
    const os_critical_section_scope lock(s.mixer_mutex);
    for (uint32_t done = 0; done + k_block <= frames; done += k_block) {
        mix_block(s, out + 2 * done);
    }
    s.notices_wake.set();
}

void free_state(state* s)
{
    sources_term(*s);
    memory_free(s->objects);
    memory_free(s->commands);
    memory_free(s->applying);
    memory_free(s->notices);
    memory_free(s->mixer_objects);
    memory_free(s->posts);
    memory_free(s->voices);
    memory_free(s->voice_order);
    memory_free(s->scheduled);
    memory_free(s->mix);
    memory_free(s->stage);
    s->~state();
    memory_free(s);
}

void clear_all_banks(state& s)
{
    const os_critical_section_scope op(s.bank_op_mutex);
    // Banks that use an Init bank go before it.
    for (int pass = 0; pass < 2; ++pass) {
        loaded_bank* list[k_max_banks];
        uint32_t count = 0;
        {
            const os_critical_section_scope lock(s.banks_mutex);
            count = s.bank_count;
            std::memcpy(list, s.banks, sizeof(loaded_bank*) * count);
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (pass == 1 || !list[i]->init) {
                bool found = false;
                unload_one(s, list[i]->id, &found);
            }
        }
    }
}

}  // namespace

state* current()
{
    return g_initialized.load() ? g_state : nullptr;
}

void push_notice(const notice& n)
{
    state& s = *g_state;
    {
        const os_critical_section_scope lock(s.notices_mutex);
        if (s.notice_count == k_max_notices) {
            return;  // full: the notice is dropped
        }
        s.notices[(s.notice_head + s.notice_count) % k_max_notices] = n;
        ++s.notice_count;
        s.notices_pending.set();  // under the lock, as pop_notice's reset
    }
    s.notices_wake.set();
}

}  // namespace audio_internal::engine

using namespace audio_internal;
using namespace audio_internal::engine;

void audio_select_device(audio_device_kind device)
{
    g_default_device = device;
}

namespace AK::SoundEngine {

void GetDefaultInitSettings(AkInitSettings& out)
{
    out = AkInitSettings{};
}

void GetDefaultPlatformInitSettings(AkPlatformInitSettings& out)
{
    out = AkPlatformInitSettings{};
    out.device = g_default_device;
}

AkUniqueID GetIDFromString(const char* name)
{
    return fnv1_hash_nocase(name);
}

AkUniqueID GetIDFromString(const char16_t* name)
{
    // The hash of the UTF-8 of the 16-bit units (a lone surrogate becomes
    // U+FFFD), made while encoding: ids are taken on game threads.
    uint32_t h = k_fnv1_basis;
    const auto put = [&h](uint32_t byte) { h = fnv1_nocase_add(h, static_cast<uint8_t>(byte)); };
    constexpr size_t k_max_bytes = 1024;  // texts are cut before this many bytes of UTF-8
    if (name == nullptr) {
        return h;
    }
    size_t n = 0;  // bytes of UTF-8 so far
    for (size_t i = 0; n + 4 < k_max_bytes; ++i) {
        // Names are nearly always ASCII: a run of it, a byte a unit, in a
        // loop of its own.
        const size_t run_end = i + (k_max_bytes - 4 - n);
        const size_t run_start = i;
        uint32_t c = name[i];
        while (c - 1 < 0x7F && i < run_end) {
            put(c);
            c = name[++i];
        }
        n += i - run_start;
        if (c == 0 || n + 4 >= k_max_bytes) {
            break;
        }
        if (c >= 0xD800 && c <= 0xDBFF && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
            n += 2;
        } else if (c < 0x10000) {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
            n += 3;
        } else {
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
            n += 4;
        }
    }
    return h;
}

}  // namespace AK::SoundEngine

// ---- the engine's side of the sound-engine calls ----

namespace audio_internal::engine::live {
namespace {

AKRESULT init(const AkInitSettings* settings, const AkPlatformInitSettings* platform)
{
    if (g_initialized.load() || !memory_ready() || settings == nullptr || platform == nullptr ||
        platform->block_frames != k_block || platform->voice_limit == 0 || platform->voice_limit > k_max_voices ||
        platform->device_buffer_frames == 0 || platform->device_buffer_frames % k_block != 0) {
        return AK_Fail;
    }
    void* raw = memory_alloc(sizeof(state));
    if (raw == nullptr) {
        return AK_Fail;
    }
    auto* s = new (raw) state{};
    s->platform = *platform;
    s->objects = make_array<registered_object>(k_max_objects);
    s->commands = make_array<command>(k_max_commands);
    s->applying = make_array<command>(k_max_commands);
    s->notices = make_array<notice>(k_max_notices);
    s->mixer_objects = make_array<mixer_object>(k_max_objects);
    s->posts = make_array<post_record>(k_max_posts);
    s->voices = make_array<voice>(k_max_voices);
    s->voice_order = make_array<uint32_t>(k_max_voices);
    s->scheduled = make_array<scheduled_action>(k_max_scheduled);
    s->mix = make_array<float>(k_block * 2);
    s->stage = make_array<float>(k_block * 2);
    const bool sources = sources_init(*s);
    if (!sources || !s->objects || !s->commands || !s->applying || !s->notices || !s->mixer_objects || !s->posts ||
        !s->voices || !s->voice_order || !s->scheduled || !s->mix || !s->stage) {
        free_state(s);
        return AK_Fail;
    }
    s->next_playing_id = 1;
    s->io_throughput = 1048.576f;
    s->io_priority = 50;
    s->random = platform->random_seed != 0 ? platform->random_seed : 1;
    g_state = s;
    g_bank_thread = new std::thread(bank_thread_main);
    if (platform->device == audio_device_kind::sdl) {
        g_notices_thread = new std::thread(notices_thread_main);
        if (!sdl_open(platform->sdl_driver, platform->device_buffer_frames, sdl_mix)) {
            {
                const os_critical_section_scope lock(s->notices_mutex);
                s->notices_stop = true;
            }
            s->notices_wake.set();
            join(g_notices_thread);
            {
                const os_critical_section_scope lock(s->requests_mutex);
                s->bank_thread_stop = true;
            }
            s->requests_wake.set();
            join(g_bank_thread);
            g_state = nullptr;
            free_state(s);
            return AK_Fail;
        }
    }
    g_initialized = true;
    return AK_Success;
}

bool initialized()
{
    return g_initialized.load();
}

void term()
{
    if (!g_initialized.load()) {
        return;
    }
    state& s = *g_state;
    if (s.platform.device == audio_device_kind::sdl) {
        sdl_close();
    }
    {
        const os_critical_section_scope lock(s.requests_mutex);
        s.bank_thread_stop = true;
    }
    s.requests_wake.set();
    join(g_bank_thread);
    clear_all_banks(s);
    if (s.platform.device == audio_device_kind::sdl) {
        {
            const os_critical_section_scope lock(s.notices_mutex);
            s.notices_stop = true;
        }
        s.notices_wake.set();
        join(g_notices_thread);
    }
    g_initialized = false;
    g_state = nullptr;
    free_state(&s);
}

AKRESULT register_object(AkGameObjectID object, const char* name)
{
    state* s = current();
    if (s == nullptr || object == AK_INVALID_GAME_OBJECT) {
        return AK_Fail;
    }
    {
        const os_critical_section_scope lock(s->objects_mutex);
        registered_object* free_slot = nullptr;
        for (uint32_t i = 0; i < k_max_objects; ++i) {
            if (s->objects[i].used && s->objects[i].id == object) {
                return AK_Success;
            }
            if (!s->objects[i].used && free_slot == nullptr) {
                free_slot = &s->objects[i];
            }
        }
        if (free_slot == nullptr) {
            return AK_Fail;
        }
        // The mixer learns of it in the same order as everything else.
        command c{};
        c.kind = command_kind::add_object;
        c.object = object;
        if (!queue_one(*s, c)) {
            return AK_Fail;
        }
        free_slot->used = true;
        free_slot->id = object;
        std::snprintf(free_slot->name, sizeof free_slot->name, "%s", name != nullptr ? name : "");
    }
    return AK_Success;
}

AKRESULT unregister_object(AkGameObjectID object)
{
    state* s = current();
    if (s == nullptr) {
        return AK_Fail;
    }
    const os_critical_section_scope lock(s->objects_mutex);
    for (uint32_t i = 0; i < k_max_objects; ++i) {
        if (s->objects[i].used && s->objects[i].id == object) {
            command c{};
            c.kind = command_kind::remove_object;
            c.object = object;
            if (!queue_one(*s, c)) {
                return AK_Fail;
            }
            s->objects[i].used = false;
            return AK_Success;
        }
    }
    return AK_Fail;
}

AKRESULT unregister_all()
{
    state* s = current();
    if (s == nullptr) {
        return AK_Fail;
    }
    const os_critical_section_scope lock(s->objects_mutex);
    command c{};
    c.kind = command_kind::remove_all_objects;
    if (!queue_one(*s, c)) {
        return AK_Fail;
    }
    for (uint32_t i = 0; i < k_max_objects; ++i) {
        s->objects[i].used = false;
    }
    return AK_Success;
}

AKRESULT set_default_listeners(const AkGameObjectID* listeners, uint32_t count)
{
    state* s = current();
    if (s == nullptr || listeners == nullptr || count == 0 || !object_registered(*s, listeners[0])) {
        return AK_Fail;
    }
    const os_critical_section_scope lock(s->objects_mutex);
    s->listener = listeners[0];
    return AK_Success;
}

AKRESULT set_positions(AkGameObjectID object, const AkSoundPosition* positions, uint32_t count)
{
    state* s = current();
    if (s == nullptr || positions == nullptr || count == 0 || count > k_max_positions ||
        !object_registered(*s, object)) {
        return AK_Fail;
    }
    command cmds[k_max_positions + 1] = {};
    cmds[0].kind = command_kind::set_positions;
    cmds[0].object = object;
    cmds[0].a = count;
    for (uint32_t i = 0; i < count; ++i) {
        const AkSoundPosition& p = positions[i];
        if (!finite3(p.position) || !finite3(p.front) || !finite3(p.top)) {
            return AK_Fail;
        }
        cmds[i + 1].kind = command_kind::position;
        cmds[i + 1].object = object;
        cmds[i + 1].position = p;
    }
    return queue(*s, cmds, count + 1) ? AK_Success : AK_Fail;
}

// Validates the object and queues one command.
AKRESULT object_command(command c)
{
    state* s = current();
    if (s == nullptr || !object_registered(*s, c.object)) {
        return AK_Fail;
    }
    return queue_one(*s, c) ? AK_Success : AK_Fail;
}

// Validates the event, the object (or all objects) and the time, and queues
// one command.
AKRESULT event_command(const command& c)
{
    state* s = current();
    if (s == nullptr || c.ms < 0 || !event_known(*s, c.a) ||
        (c.object != AK_INVALID_GAME_OBJECT && !object_registered(*s, c.object))) {
        return AK_Fail;
    }
    return queue_one(*s, c) ? AK_Success : AK_Fail;
}

AKRESULT set_position(AkGameObjectID object, const AkSoundPosition& position)
{
    return set_positions(object, &position, 1);
}

AKRESULT set_multiple_positions(AkGameObjectID object, const AkSoundPosition* positions, uint16_t count,
                                AkMultiPositionType type)
{
    if (type != AkMultiPositionType_MultiDirections) {
        return AK_Fail;
    }
    return set_positions(object, positions, count);
}

AKRESULT set_obstruction(AkGameObjectID object, AkGameObjectID, float obstruction, float occlusion)
{
    if (!std::isfinite(obstruction) || !std::isfinite(occlusion)) {
        return AK_Fail;
    }
    command c{};
    c.kind = command_kind::obstruction;
    c.object = object;
    c.value = std::fmin(std::fmax(obstruction, 0.0f), 1.0f);
    return object_command(c);
}

AKRESULT set_aux_sends(AkGameObjectID object, const AkAuxSendValue* sends, uint32_t count)
{
    if (count > k_max_sends || (count > 0 && sends == nullptr)) {
        return AK_Fail;
    }
    command c{};
    c.kind = command_kind::aux_sends;
    c.object = object;
    c.a = count;
    for (uint32_t i = 0; i < count; ++i) {
        if (!std::isfinite(sends[i].level)) {
            return AK_Fail;
        }
        c.sends[i] = sends[i];
    }
    return object_command(c);
}

AkPlayingID post_event(AkUniqueID event, AkGameObjectID object, uint32_t flags, AkCallbackFunc callback, void* cookie,
                       uint32_t external_count, const AkExternalSourceInfo* externals)
{
    state* s = current();
    if (s == nullptr || external_count > 1 || (external_count == 1 && externals == nullptr) ||
        !object_registered(*s, object) || !event_known(*s, event)) {
        return AK_INVALID_PLAYING_ID;
    }
    AkPlayingID id = s->next_playing_id.fetch_add(1);
    if (id == 0) {
        id = s->next_playing_id.fetch_add(1);
    }
    command c{};
    c.kind = command_kind::post;
    c.object = object;
    c.a = event;
    c.b = flags;
    c.c = id;
    c.callback = callback;
    c.cookie = cookie;
    if (external_count == 1) {
        c.ext_cookie = externals->cookie;
        c.ext_file = externals->file;
    }
    return queue_one(*s, c) ? id : AK_INVALID_PLAYING_ID;
}

void set_input_callbacks(AkAudioInputExecuteFunc execute, AkAudioInputFormatFunc format)
{
    if (state* s = current()) {
        s->input_execute = execute;
        s->input_format = format;
    }
}

AKRESULT execute_action(AkUniqueID event, AkActionOnEventType action, AkGameObjectID object, AkTimeMs transition_ms,
                        AkPlayingID playing_id)
{
    if (action != AkActionOnEventType_Pause && action != AkActionOnEventType_Resume) {
        return AK_Fail;
    }
    command c{};
    c.kind = command_kind::action_on_event;
    c.object = object;
    c.a = event;
    c.b = static_cast<uint32_t>(action);
    c.c = playing_id;
    c.ms = transition_ms;
    return event_command(c);
}

AKRESULT seek(AkUniqueID event, AkGameObjectID object, AkTimeMs position_ms, bool, AkPlayingID playing_id)
{
    command c{};
    c.kind = command_kind::seek;
    c.object = object;
    c.a = event;
    c.c = playing_id;
    c.ms = position_ms;
    return event_command(c);
}

void stop_playing_id(AkPlayingID playing_id, AkTimeMs transition_ms)
{
    state* s = current();
    if (s == nullptr || playing_id == 0) {
        return;
    }
    command c{};
    c.kind = command_kind::stop_playing_id;
    c.c = playing_id;
    c.ms = transition_ms < 0 ? 0 : transition_ms;
    queue_one(*s, c);
}

void stop_all(AkGameObjectID object)
{
    state* s = current();
    if (s == nullptr) {
        return;
    }
    command c{};
    c.kind = command_kind::stop_all;
    c.object = object;
    queue_one(*s, c);
}

AKRESULT set_rtpc(AkRtpcID parameter, AkRtpcValue value, AkGameObjectID object, AkTimeMs interpolation_ms)
{
    state* s = current();
    if (s == nullptr || !std::isfinite(value) || interpolation_ms < 0 ||
        (object != AK_INVALID_GAME_OBJECT && !object_registered(*s, object))) {
        return AK_Fail;
    }
    command c{};
    c.kind = command_kind::rtpc;
    c.object = object;
    c.a = parameter;
    c.value = value;
    c.ms = interpolation_ms;
    return queue_one(*s, c) ? AK_Success : AK_Fail;
}

AKRESULT set_switch(AkSwitchGroupID group, AkSwitchStateID state_id, AkGameObjectID object)
{
    command c{};
    c.kind = command_kind::set_switch;
    c.object = object;
    c.a = group;
    c.b = state_id;
    return object_command(c);
}

AKRESULT set_state(AkStateGroupID group, AkStateID state_id)
{
    state* s = current();
    if (s == nullptr) {
        return AK_Fail;
    }
    command c{};
    c.kind = command_kind::set_state;
    c.a = group;
    c.b = state_id;
    return queue_one(*s, c) ? AK_Success : AK_Fail;
}

AKRESULT render()
{
    state* s = current();
    if (s == nullptr) {
        return AK_Fail;
    }
    const os_critical_section_scope lock(s->commands_mutex);
    s->command_published = s->command_tail;
    return AK_Success;
}

AKRESULT load_bank(AkBankID bank, AkBankCallbackFunc callback, void* cookie, AkMemPoolId pool)
{
    state* s = current();
    if (s == nullptr || (pool != AK_INVALID_POOL_ID && !pool_valid(pool))) {
        return AK_Fail;
    }
    bank_request r{};
    r.bank = bank;
    r.load_callback = callback;
    r.cookie = cookie;
    r.pool = pool;
    return request(*s, r) ? AK_Success : AK_Fail;
}

AKRESULT unload_bank(AkBankID bank, AkBankUnloadCallbackFunc callback, void* cookie)
{
    state* s = current();
    if (s == nullptr) {
        return AK_Fail;
    }
    bank_request r{};
    r.unload = true;
    r.bank = bank;
    r.unload_callback = callback;
    r.cookie = cookie;
    r.pool = AK_INVALID_POOL_ID;
    return request(*s, r) ? AK_Success : AK_Fail;
}

AKRESULT clear_banks()
{
    state* s = current();
    if (s == nullptr) {
        return AK_Fail;
    }
    clear_all_banks(*s);
    return AK_Success;
}

AKRESULT clear_prepared()
{
    return current() != nullptr ? AK_Success : AK_Fail;
}

AKRESULT bank_io_settings(float throughput_bytes_per_ms, int8_t priority)
{
    state* s = current();
    if (s == nullptr || !std::isfinite(throughput_bytes_per_ms) || throughput_bytes_per_ms < 0 || priority < 0 ||
        priority > 100) {
        return AK_Fail;
    }
    const os_critical_section_scope lock(s->banks_mutex);
    s->io_throughput = throughput_bytes_per_ms;
    s->io_priority = priority;
    return AK_Success;
}

// The engine keeps no log: the shared parts' own answers stand.
AKRESULT note(const char*, const char*, AKRESULT result)
{
    return result;
}

const backend_calls k_engine_backend = {
    .kind = audio_backend::engine,
    .init = init,
    .initialized = initialized,
    .term = term,
    .register_object = register_object,
    .unregister_object = unregister_object,
    .unregister_all = unregister_all,
    .set_default_listeners = set_default_listeners,
    .set_position = set_position,
    .set_multiple_positions = set_multiple_positions,
    .set_obstruction = set_obstruction,
    .set_aux_sends = set_aux_sends,
    .post_event = post_event,
    .set_input_callbacks = set_input_callbacks,
    .execute_action = execute_action,
    .seek = seek,
    .stop_playing_id = stop_playing_id,
    .stop_all = stop_all,
    .set_rtpc = set_rtpc,
    .set_switch = set_switch,
    .set_state = set_state,
    .render = render,
    .load_bank = load_bank,
    .unload_bank = unload_bank,
    .clear_banks = clear_banks,
    .clear_prepared = clear_prepared,
    .bank_io_settings = bank_io_settings,
    .note = note,
};

}  // namespace
}  // namespace audio_internal::engine::live

namespace audio_internal {
namespace {

// Set only while no call can run (before MemoryMgr::Init), read by every
// call after.
const backend_calls* g_backend = &engine::live::k_engine_backend;

}  // namespace

const backend_calls& active_backend()
{
    return *g_backend;
}

}  // namespace audio_internal

bool audio_select_backend(audio_backend backend)
{
    if (memory_ready()) {
        return false;
    }
    g_backend = backend == audio_backend::recorder ? &k_recorder_backend : &live::k_engine_backend;
    return true;
}

audio_backend audio_current_backend()
{
    return active_backend().kind;
}

// ---- the calls, answered by the chosen backend ----

namespace AK::SoundEngine {

AKRESULT Init(const AkInitSettings* settings, const AkPlatformInitSettings* platform)
{
    const call_scope scope;
    return active_backend().init(settings, platform);
}

bool IsInitialized()
{
    return active_backend().initialized();
}

void Term()
{
    const call_scope scope;
    active_backend().term();
}

AKRESULT RegisterGameObj(AkGameObjectID object, const char* name)
{
    const call_scope scope;
    return active_backend().register_object(object, name);
}

AKRESULT UnregisterGameObj(AkGameObjectID object)
{
    const call_scope scope;
    return active_backend().unregister_object(object);
}

AKRESULT UnregisterAllGameObj()
{
    const call_scope scope;
    return active_backend().unregister_all();
}

AKRESULT SetDefaultListeners(const AkGameObjectID* listeners, uint32_t count)
{
    const call_scope scope;
    return active_backend().set_default_listeners(listeners, count);
}

AKRESULT SetPosition(AkGameObjectID object, const AkSoundPosition& position)
{
    const call_scope scope;
    return active_backend().set_position(object, position);
}

AKRESULT SetMultiplePositions(AkGameObjectID object, const AkSoundPosition* positions, uint16_t count,
                              AkMultiPositionType type)
{
    const call_scope scope;
    return active_backend().set_multiple_positions(object, positions, count, type);
}

AKRESULT SetObjectObstructionAndOcclusion(AkGameObjectID object, AkGameObjectID listener, float obstruction,
                                          float occlusion)
{
    const call_scope scope;
    return active_backend().set_obstruction(object, listener, obstruction, occlusion);
}

AKRESULT SetGameObjectAuxSendValues(AkGameObjectID object, const AkAuxSendValue* sends, uint32_t count)
{
    const call_scope scope;
    return active_backend().set_aux_sends(object, sends, count);
}

AkPlayingID PostEvent(AkUniqueID event, AkGameObjectID object, uint32_t flags, AkCallbackFunc callback, void* cookie)
{
    const call_scope scope;
    return active_backend().post_event(event, object, flags, callback, cookie, 0, nullptr);
}

AkPlayingID PostEvent(AkUniqueID event, AkGameObjectID object, uint32_t flags, AkCallbackFunc callback, void* cookie,
                      uint32_t external_count, const AkExternalSourceInfo* externals)
{
    const call_scope scope;
    return active_backend().post_event(event, object, flags, callback, cookie, external_count, externals);
}

void SetAudioInputCallbacks(AkAudioInputExecuteFunc execute, AkAudioInputFormatFunc format)
{
    const call_scope scope;
    active_backend().set_input_callbacks(execute, format);
}

AKRESULT ExecuteActionOnEvent(AkUniqueID event, AkActionOnEventType action, AkGameObjectID object,
                              AkTimeMs transition_ms, AkCurveInterpolation, AkPlayingID playing_id)
{
    const call_scope scope;
    return active_backend().execute_action(event, action, object, transition_ms, playing_id);
}

AKRESULT SeekOnEvent(AkUniqueID event, AkGameObjectID object, AkTimeMs position_ms, bool snap_to_marker,
                     AkPlayingID playing_id)
{
    const call_scope scope;
    return active_backend().seek(event, object, position_ms, snap_to_marker, playing_id);
}

void StopPlayingID(AkPlayingID playing_id, AkTimeMs transition_ms, AkCurveInterpolation)
{
    const call_scope scope;
    active_backend().stop_playing_id(playing_id, transition_ms);
}

void StopAll(AkGameObjectID object)
{
    const call_scope scope;
    active_backend().stop_all(object);
}

AKRESULT SetRTPCValue(AkRtpcID parameter, AkRtpcValue value, AkGameObjectID object, AkTimeMs interpolation_ms,
                      AkCurveInterpolation, bool)
{
    const call_scope scope;
    return active_backend().set_rtpc(parameter, value, object, interpolation_ms);
}

AKRESULT SetSwitch(AkSwitchGroupID group, AkSwitchStateID state_id, AkGameObjectID object)
{
    const call_scope scope;
    return active_backend().set_switch(group, state_id, object);
}

AKRESULT SetState(AkStateGroupID group, AkStateID state_id)
{
    const call_scope scope;
    return active_backend().set_state(group, state_id);
}

AKRESULT RenderAudio(bool)
{
    const call_scope scope;
    return active_backend().render();
}

AKRESULT LoadBank(AkBankID bank, AkBankCallbackFunc callback, void* cookie, AkMemPoolId pool)
{
    const call_scope scope;
    return active_backend().load_bank(bank, callback, cookie, pool);
}

AKRESULT UnloadBank(AkBankID bank, const void*, AkBankUnloadCallbackFunc callback, void* cookie)
{
    const call_scope scope;
    return active_backend().unload_bank(bank, callback, cookie);
}

AKRESULT ClearBanks()
{
    const call_scope scope;
    return active_backend().clear_banks();
}

AKRESULT ClearPreparedEvents()
{
    const call_scope scope;
    return active_backend().clear_prepared();
}

AKRESULT SetBankLoadIOSettings(float throughput_bytes_per_ms, int8_t priority)
{
    const call_scope scope;
    return active_backend().bank_io_settings(throughput_bytes_per_ms, priority);
}

}  // namespace AK::SoundEngine

namespace AK::MusicEngine {

void GetDefaultInitSettings(AkMusicSettings& out)
{
    out = AkMusicSettings{};
}

AKRESULT Init(const AkMusicSettings* settings)
{
    const call_scope scope;
    AKRESULT result = AK_Fail;
    if (settings != nullptr && AK::SoundEngine::IsInitialized() && !g_music) {
        g_music = true;
        result = AK_Success;
    }
    return active_backend().note("MusicEngine::Init", "", result);
}

void Term()
{
    const call_scope scope;
    g_music = false;
    active_backend().note("MusicEngine::Term", "", AK_Success);
}

}  // namespace AK::MusicEngine

uint32_t audio_offline_render(uint32_t frames, float* out)
{
    state* s = current();
    if (s == nullptr || s->platform.device != audio_device_kind::offline || out == nullptr) {
        return 0;
    }
    const os_critical_section_scope lock(s->mixer_mutex);
    uint32_t done = 0;
    while (done < frames) {
        if (s->stage_used == s->stage_frames) {
            mix_block(*s, s->stage);
            s->stage_frames = k_block;
            s->stage_used = 0;
        }
        const uint32_t n = std::min(frames - done, s->stage_frames - s->stage_used);
        std::memcpy(out + 2 * done, s->stage + 2 * s->stage_used, sizeof(float) * 2 * n);
        s->stage_used += n;
        done += n;
    }
    return done;
}

uint32_t audio_deliver_notices()
{
    state* s = current();
    if (s == nullptr || s->platform.device != audio_device_kind::offline) {
        return 0;
    }
    uint32_t count = 0;
    notice n;
    while (pop_notice(*s, &n)) {
        deliver(n);
        ++count;
    }
    return count;
}

bool audio_wait_notices(uint32_t timeout_ms)
{
    state* s = current();
    if (s == nullptr) {
        return false;
    }
    const os_critical_section_scope lock(s->notices_mutex);
    return os_wait_until(
        s->notices_mutex, s->notices_pending, [&] { return s->notice_count > 0; }, timeout_ms);
}

uint64_t audio_rendered_frames()
{
    const state* s = current();
    return s != nullptr ? s->rendered.load() : 0;
}

void audio_voice_counts(uint32_t* audible, uint32_t* virtual_voices)
{
    const state* s = current();
    *audible = s != nullptr ? s->audible_count.load() : 0;
    *virtual_voices = s != nullptr ? s->virtual_count.load() : 0;
}

audio_stream_stats audio_stream_statistics()
{
    audio_stream_stats out;
    if (const state* s = current()) {
        out.starvations = s->starvations.load();
        out.concealed_packets = s->concealed.load();
        out.transfers_in_flight = s->in_flight.load();
        out.streams = s->stream_count.load();
    }
    return out;
}

uint32_t audio_stream_starvations(AkPlayingID playing_id)
{
    state* s = current();
    if (s == nullptr || playing_id == 0) {
        return 0;
    }
    const os_critical_section_scope lock(s->mixer_mutex);
    uint32_t n = 0;
    for (uint32_t i = 0; i < k_max_voices; ++i) {
        const voice& v = s->voices[i];
        if (v.used && v.source != k_no_source && s->posts[v.post].playing_id == playing_id) {
            n += source_starvations(*s, v.source);
        }
    }
    return n;
}

const char* audio_sdl_driver()
{
    return sdl_driver_name();
}
