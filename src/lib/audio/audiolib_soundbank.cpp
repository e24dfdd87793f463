#include "lib/audio/audiolib_soundbank.h"

#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "lib/audio/audiolib.h"
#include "lib/audio/audiolib_file_formats.h"
#include "lib/audio/audiolib_language.h"
#include "lib/audio/audiolib_memory_packfile.h"
#include "lib/audio/audiolib_rtpc_cache.h"
#include "lib/audio/audiolib_slot_allocator.h"
#include "lib/audio/audiolib_sound_object.h"
#include "lib/audio/audiolib_tasks.h"
#include "lib/audio/audiolib_voice.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/hash/dynamic_hash_table.h"
#include "lib/jolib/util/hash/hash_table.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/threads/rwlock.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t k_lists = 6;
constexpr uint8_t k_free = 255;
constexpr uint16_t k_soundbank_none = 0xFFFF;
constexpr uint32_t k_slot_allocators = 11;
constexpr uint32_t k_voice_allocators = 5;
constexpr uint32_t k_remove_batch = 50;
// DLC removal waits at most 10 s for its banks to unload.
constexpr uint32_t k_remove_rounds = 2000;

int bank_hash(uint32_t id, int buckets)
{
    return static_cast<int>(audiolib_wwise_hash(id, static_cast<uint32_t>(buckets)));
}

int lookup_hash(uint32_t id, int buckets)
{
    return static_cast<int>(id % static_cast<uint32_t>(buckets));
}

using lookup_table = dynamic_hash_table_basic<uint32_t, v_wwise_gameside_file_lookup_data, lookup_hash, uint16_t>;

struct bank_list {
    uint16_t head = k_soundbank_none;
    uint16_t count = 0;
};

struct bank_table {
    os_critical_section bank_lock;
    rwlock_cs list_lock;
    audiolib_soundbank_data records[AUDIOLIB_MAX_SOUNDBANKS];
    uint16_t previous[AUDIOLIB_MAX_SOUNDBANKS];
    uint16_t next[AUDIOLIB_MAX_SOUNDBANKS];
    uint8_t list_of[AUDIOLIB_MAX_SOUNDBANKS];
    bank_list lists[k_lists];
    bank_list free_list;
    data_hash_table<uint32_t, uint16_t, bank_hash, AUDIOLIB_MAX_SOUNDBANKS, uint16_t> index;
    std::atomic<bool> initialised{false};
    std::atomic<bool> init_loaded{false};
    uint32_t resident_lookups = 0;
    soundbank_slot_allocator* slot_allocators[k_slot_allocators] = {};
    void* voice_allocators[k_voice_allocators] = {};
    lookup_table lookups;
    uint32_t lookup_used = 0;
};

bank_table& table()
{
    static bank_table* t = new bank_table();
    return *t;
}

bank_list& list_ref(uint8_t list)
{
    bank_table& t = table();
    return list == k_free ? t.free_list : t.lists[list];
}

void unlink(uint16_t i)
{
    bank_table& t = table();
    bank_list& l = list_ref(t.list_of[i]);
    if (l.count == 1) {
        l.head = k_soundbank_none;
    } else {
        t.next[t.previous[i]] = t.next[i];
        t.previous[t.next[i]] = t.previous[i];
        if (l.head == i) {
            l.head = t.next[i];
        }
    }
    --l.count;
}

// Appends at the end of the list (before its head).
void append(uint16_t i, uint8_t list)
{
    bank_table& t = table();
    bank_list& l = list_ref(list);
    if (l.count == 0) {
        l.head = i;
        t.next[i] = i;
        t.previous[i] = i;
    } else {
        const uint16_t tail = t.previous[l.head];
        t.next[tail] = i;
        t.previous[i] = tail;
        t.next[i] = l.head;
        t.previous[l.head] = i;
    }
    ++l.count;
    t.list_of[i] = list;
}

void move_to(uint16_t i, uint8_t list)
{
    unlink(i);
    append(i, list);
}

uint16_t soundbank_index_of(const audiolib_soundbank_data* b)
{
    return static_cast<uint16_t>(b - table().records);
}

// The records of a list in order, copied, so that handling may move them.
uint32_t list_snapshot(uint8_t list, uint16_t* out)
{
    bank_table& t = table();
    const bank_list& l = list_ref(list);
    uint16_t i = l.head;
    for (uint32_t n = 0; n < l.count; ++n) {
        out[n] = i;
        i = t.next[i];
    }
    return l.count;
}

void error_text(const char* text)
{
    const audiolib_init_settings& s = audiolib_settings();
    if (s.error_text != nullptr) {
        s.error_text(text);
    }
}

// The table's decimal id: digits from the start; '-' first, a value past
// 32 bits, or a first non-digit other than the end or '.' give 0.
uint32_t parse_wwise_id(const char* text)
{
    uint64_t value = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > 0xFFFFFFFFull) {
            return 0;
        }
    }
    if (*p != '\0' && *p != '.') {
        return 0;
    }
    return static_cast<uint32_t>(value);
}

bool is_localized_without_language(const audiolib_soundbank_data* b)
{
    return (b->bank_flags & AUDIOLIB_BANK_LOCALIZED) != 0 && audiolib_language_folder()[0] == '\0';
}

// NAME or NAME_LANG, then the suffix; false ("") when it does not fit.
bool bank_name_with(char* out, uint32_t size, const audiolib_soundbank_data* b, const char* suffix)
{
    if (out == nullptr || size == 0) {
        return false;
    }
    out[0] = '\0';
    if (is_localized_without_language(b)) {
        return false;
    }
    int n = 0;
    if ((b->bank_flags & AUDIOLIB_BANK_LOCALIZED) != 0) {
        n = std::snprintf(out, size, "%s_%s%s", b->name, audiolib_language_folder(), suffix);
    } else {
        n = std::snprintf(out, size, "%s%s", b->name, suffix);
    }
    if (n < 0 || static_cast<uint32_t>(n) >= size) {
        out[0] = '\0';
        return false;
    }
    return true;
}

// An open media file or media header: from the memory file table, else from
// the game's file layer.
struct media_source {
    const uint8_t* memory = nullptr;
    uint64_t memory_size = 0;
    void* handle = nullptr;

    bool open(const audiolib_soundbank_data* b)
    {
        char name[AUDIOLIB_STREAM_NAME_SIZE];
        if (audiolib_soundbank_media_base_name(name, sizeof(name), b) &&
            audiolib_memory_packfile_find(name, &memory, &memory_size)) {
            return true;
        }
        const audiolib_init_settings& s = audiolib_settings();
        if (s.file_open == nullptr || !audiolib_soundbank_media_name(name, sizeof(name), b)) {
            return false;
        }
        handle = s.file_open(name);
        return handle != nullptr;
    }
    uint64_t size() const
    {
        if (handle == nullptr) {
            return memory_size;
        }
        const audiolib_init_settings& s = audiolib_settings();
        const int64_t n = s.file_length != nullptr ? s.file_length(handle) : -1;
        return n > 0 ? static_cast<uint64_t>(n) : 0;
    }
    // Bytes read.
    uint64_t read(uint64_t offset, void* out, uint32_t count) const
    {
        if (handle == nullptr) {
            if (offset >= memory_size) {
                return 0;
            }
            const uint64_t n = memory_size - offset < count ? memory_size - offset : count;
            std::memcpy(out, memory + offset, n);
            return n;
        }
        const audiolib_init_settings& s = audiolib_settings();
        const int64_t n = s.file_read != nullptr ? s.file_read(handle, offset, out, count) : -4;
        return n > 0 ? static_cast<uint64_t>(n) : 0;
    }
    void close()
    {
        const audiolib_init_settings& s = audiolib_settings();
        if (handle != nullptr && s.file_close != nullptr) {
            s.file_close(handle);
        }
        handle = nullptr;
    }
};

// Length of a file of the game's file layer; 0 when it does not open.
uint64_t file_size_of(const char* name)
{
    const audiolib_init_settings& s = audiolib_settings();
    if (s.file_open == nullptr || name[0] == '\0') {
        return 0;
    }
    void* handle = s.file_open(name);
    if (handle == nullptr) {
        return 0;
    }
    const int64_t n = s.file_length != nullptr ? s.file_length(handle) : -1;
    if (s.file_close != nullptr) {
        s.file_close(handle);
    }
    return n > 0 ? static_cast<uint64_t>(n) : 0;
}

void insert_lookup(uint32_t file_id, const v_wwise_gameside_file_lookup_data& entry)
{
    bank_table& t = table();
    if (t.lookups.add(file_id, entry)) {
        ++t.lookup_used;
    }
}

// Reads a DLC or base table's record of one NewEntity.
int32_t read_entity(const xml_element* entity, int8_t dlc)
{
    bank_table& t = table();
    const bool base = dlc < 1;
    const char* name = xml_table_get_text(entity, "Name");
    const char* id_text = xml_table_get_text(entity, "wwise_id");
    if (name == nullptr || id_text == nullptr) {
        return -6;
    }
    if (std::strlen(name) >= AUDIOLIB_BANK_NAME_SIZE) {
        // Stored cut, it would be found under the whole name's id and open
        // another file.
        error_text("Bump AUDIOLIB_MAX_SOUNDBANKS!\n");
        debug_error(false, "audio", "bank name \"%.32s...\" is longer than 63 characters", name);
        return 0;
    }
    const bool init = std::strcmp(name, "Init") == 0;
    const uint32_t id = parse_wwise_id(id_text);
    const char* streaming = xml_table_get_text(entity, "streaming");
    const bool has_media = streaming == nullptr || std::strcmp(streaming, "False") != 0;
    const char* at_boot = base ? xml_table_get_text(entity, "load_at_boot") : nullptr;
    const bool boot = (at_boot != nullptr && std::strcmp(at_boot, "True") == 0) || init;
    const char* ram_text = xml_table_get_text(entity, "ram_bank_pc");
    const bool ram = ram_text != nullptr && std::strcmp(ram_text, "True") == 0;
    const char* cache_text = xml_table_get_text(entity, "cacheable_pc");
    const bool cacheable = cache_text != nullptr && std::strcmp(cache_text, "True") == 0;
    uint32_t ram_size = 0;
    xml_table_get_uint(&ram_size, entity, "ram_size_pc");
    const char* voice_text = xml_table_get_text(entity, "voice");
    const bool voice = voice_text != nullptr && strcasecmp(voice_text, "True") == 0;

    audiolib_soundbank_data* b = audiolib_soundbank_add(name, id, has_media, voice);
    if (b == nullptr) {
        return 0;
    }
    const uint16_t i = soundbank_index_of(b);
    if (base && boot) {
        b->state_flags = AUDIOLIB_BANK_RESIDENT | AUDIOLIB_BANK_LOAD_REQUESTED;
        move_to(i, 1);
    }
    if (ram) {
        b->bank_flags |= AUDIOLIB_BANK_RAM;
    }
    if (cacheable) {
        b->bank_flags |= AUDIOLIB_BANK_CACHEABLE;
    }
    if (voice) {
        b->bank_flags |= AUDIOLIB_BANK_VOICE;
    }
    b->pool_id = -1;
    if (ram_size > 0 && boot) {
        audiolib_create_bank_pool(b, ram_size);
    }
    if (base && init) {
        b->bank_flags |= AUDIOLIB_BANK_INIT;
        b->state_flags = AUDIOLIB_BANK_RESIDENT | AUDIOLIB_BANK_LOAD_REQUESTED;
        if (t.list_of[i] != 1) {
            move_to(i, 1);
        }
    }
    b->dlc = base ? -1 : dlc;
    if (!b->has_media) {
        return 0;
    }
    media_source media;
    if (!media.open(b)) {
        return 0;
    }
    uint8_t header[audiolib_files::k_media_file_min_size];
    const uint64_t got = media.read(0, header, sizeof(header));
    media.close();
    uint32_t count = 0;
    if (!audiolib_media_header_count(header, static_cast<uint32_t>(got), &count)) {
        return -4;
    }
    b->lookup_count = static_cast<uint16_t>(count);
    if (base && (b->state_flags & AUDIOLIB_BANK_RESIDENT) != 0) {
        t.resident_lookups += count;
    }
    return 0;
}

// The entries of one resident bank's media file into the lookup table.
int32_t read_media_lookups(audiolib_soundbank_data* b)
{
    media_source media;
    if (!media.open(b)) {
        return 0;
    }
    const uint64_t media_size = media.size();
    const uint32_t bytes = uint32_t{b->lookup_count} * audiolib_files::k_lookup_entry_size;
    auto* entries = static_cast<uint8_t*>(heap_alloc_locked(bytes, 16));
    if (entries == nullptr) {
        media.close();
        return -4;
    }
    const uint64_t got = media.read(audiolib_files::k_media_file_entries_offset, entries, bytes);
    media.close();
    int32_t result = 0;
    if (got != bytes) {
        result = -4;
    } else {
        audiolib_media_lookups_insert(b->id, entries, b->lookup_count, media_size);
    }
    heap_free_locked(entries);
    return result;
}

}  // namespace

// ---- table ----

bool audiolib_soundbank_init()
{
    bank_table& t = table();
    if (t.initialised.load()) {
        return true;
    }
    t.init_loaded.store(false);
    {
        os_critical_section_scope scope(t.bank_lock);
        for (bank_list& l : t.lists) {
            l = {};
        }
        t.free_list = {};
        for (uint16_t i = 0; i < AUDIOLIB_MAX_SOUNDBANKS; ++i) {
            t.records[i] = {};
            append(i, k_free);
        }
        t.index.clear();
        t.resident_lookups = 0;
        t.lookup_used = 0;
        t.lookups.init(0xFFFF, nullptr, nullptr, nullptr, nullptr);
    }
    AK::SoundEngine::SetBankLoadIOSettings(1048.576f, 100);
    std::memset(t.slot_allocators, 0, sizeof(t.slot_allocators));
    std::memset(t.voice_allocators, 0, sizeof(t.voice_allocators));
    if (audio_banks_load(-1) < 0) {
        audiolib_shutdown();
        return false;
    }
    if (audio_banks_load_lookups(-1) < 0) {
        return false;
    }
    if (audiolib_task_add(audiolib_soundbank_process, "Soundbank Process", &t) != 0) {
        return false;
    }
    t.initialised.store(true);
    return true;
}

void audiolib_soundbank_term()
{
    bank_table& t = table();
    os_critical_section_scope scope(t.bank_lock);
    t.initialised.store(false);
    t.init_loaded.store(false);
    t.lookups.init(0xFFFF, nullptr, nullptr, nullptr, nullptr);
    t.lookup_used = 0;
}

bool audiolib_soundbank_initialised()
{
    return table().initialised.load();
}

bool audiolib_media_header_count(const uint8_t* header, uint32_t size, uint32_t* count)
{
    using namespace audiolib_files;
    if (header == nullptr || size < k_media_file_min_size) {
        return false;
    }
    const uint32_t n = get_le32(header + k_media_file_count_offset);
    // The record keeps 16 bits of the count.
    if (n > 0xFFFF) {
        debug_error(false, "audio", "media header: %u lookups do not fit a bank record", n);
        return false;
    }
    *count = n;
    return true;
}

uint32_t audiolib_media_lookups_insert(uint32_t bank_id, const uint8_t* entries, uint32_t count, uint64_t media_size)
{
    using namespace audiolib_files;
    uint32_t kept = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* e = entries + k * k_lookup_entry_size;
        const uint32_t file_id = get_le32(e + k_lookup_file_id);
        const uint32_t offset = get_le32(e + k_lookup_block_offset);
        const uint32_t side = get_le32(e + k_lookup_side_size);
        const uint32_t size = get_le32(e + k_lookup_data_size);
        if (offset % k_sector != 0 || uint64_t{offset} + side + size > media_size) {
            debug_error(false, "audio", "media lookup %08X of bank %08X lies outside its file", file_id, bank_id);
            continue;
        }
        insert_lookup(file_id, {bank_id, size, offset / k_sector, side / k_sector, 0});
        ++kept;
    }
    return kept;
}

int32_t audio_banks_load(int8_t dlc)
{
    char path[64];
    if (dlc < 1) {
        std::snprintf(path, sizeof(path), "%s", AUDIOLIB_BANK_TABLE);
    } else {
        std::snprintf(path, sizeof(path), "dlc%d_%s", dlc, AUDIOLIB_BANK_TABLE);
    }
    // A missing table adds nothing (and is not an error).
    xml_element* root = cfile_exists(path) ? xml_table_parse(path, nullptr) : nullptr;
    if (root == nullptr) {
        return 0;
    }
    int32_t result = 0;
    for (const xml_element* entity = xml_table_find_element(root, "NewEntity"); entity != nullptr && result == 0;
         entity = xml_table_find_next_element(root, entity, "NewEntity")) {
        result = read_entity(entity, dlc);
    }
    xml_table_release(root);
    return result;
}

int32_t audio_banks_load_lookups(int8_t dlc)
{
    bank_table& t = table();
    const int8_t number = dlc < 1 ? -1 : dlc;
    if (dlc < 1) {
        const uint32_t capacity = t.resident_lookups + AUDIOLIB_MAX_SOUNDBANKS;
        if (capacity >= lookup_table::none) {
            debug_error(false, "audio", "%u resident media lookups do not fit the file lookup table",
                        t.resident_lookups);
            return -4;
        }
        v_mempool_base* allocator = audiolib_settings().allocator;
        if (allocator == nullptr) {
            return -4;
        }
        auto* keys = static_cast<uint32_t*>(allocator->alloc(capacity * sizeof(uint32_t), 4));
        auto* links = static_cast<uint16_t*>(allocator->alloc(capacity * sizeof(uint16_t), 2));
        auto* heads = static_cast<uint16_t*>(allocator->alloc(capacity * sizeof(uint16_t), 2));
        auto* values = static_cast<v_wwise_gameside_file_lookup_data*>(
            allocator->alloc(capacity * sizeof(v_wwise_gameside_file_lookup_data), 4));
        if (keys == nullptr || links == nullptr || heads == nullptr || values == nullptr) {
            return -4;
        }
        t.lookups.init(capacity, keys, links, heads, values);
        t.lookup_used = 0;
    }
    os_critical_section_scope scope(t.bank_lock);
    t.list_lock.lock_read();
    int32_t result = 0;
    uint16_t walk[AUDIOLIB_MAX_SOUNDBANKS];
    for (uint8_t list = 0; list < k_lists && result == 0; ++list) {
        const uint32_t n = list_snapshot(list, walk);
        for (uint32_t k = 0; k < n && result == 0; ++k) {
            audiolib_soundbank_data* b = &t.records[walk[k]];
            if (b->dlc != number) {
                continue;
            }
            char name[AUDIOLIB_STREAM_NAME_SIZE];
            const uint64_t size = audiolib_soundbank_file_name(name, sizeof(name), b) ? file_size_of(name) : 0;
            if (size == 0 || size > 0xFFFFFFFFu) {
                debug_error(false, "audio", "bank file of \"%s\" is missing or empty", b->name);
                result = -100;
                break;
            }
            insert_lookup(b->id, {b->id, static_cast<uint32_t>(size), 0, 0, 1});
            if (number == -1 && b->lookup_count > 0 && (b->state_flags & AUDIOLIB_BANK_RESIDENT) != 0) {
                result = read_media_lookups(b);
            }
        }
    }
    t.list_lock.unlock_read();
    return result;
}

audiolib_soundbank_data* audiolib_soundbank_add(const char* name, uint32_t id, bool has_media, bool localized_check)
{
    bank_table& t = table();
    os_critical_section_scope scope(t.bank_lock);
    if (t.free_list.count == 0) {
        error_text("Bump AUDIOLIB_MAX_SOUNDBANKS!\n");
        return nullptr;
    }
    if (name != nullptr && std::strlen(name) >= AUDIOLIB_BANK_NAME_SIZE) {
        error_text("Bump AUDIOLIB_MAX_SOUNDBANKS!\n");
        return nullptr;
    }
    const uint16_t i = t.free_list.head;
    audiolib_soundbank_data* b = &t.records[i];
    *b = {};
    b->dlc = -1;
    b->bank_flags = AUDIOLIB_BANK_MEDIA_AVAILABLE;
    b->pool_id = -1;
    move_to(i, 0);
    uint32_t key = id;
    if (name != nullptr) {
        std::snprintf(b->name, sizeof(b->name), "%s", name);
        if (localized_check && audiolib_language_folder()[0] != '\0') {
            char file[AUDIOLIB_STREAM_NAME_SIZE];
            const int n = std::snprintf(file, sizeof(file), "%s_%s.bnk_pc", name, audiolib_language_folder());
            if (n > 0 && static_cast<uint32_t>(n) < sizeof(file) && file_size_of(file) > 0) {
                b->bank_flags |= AUDIOLIB_BANK_LOCALIZED;
            }
        }
        key = audiolib_id_from_name(name);
    } else {
        std::snprintf(b->name, sizeof(b->name), "Unknown");
    }
    t.index.add_with_data(key, i);
    b->id = id;
    b->has_media = 0;
    if (has_media) {
        b->has_media = 1;
        char media[AUDIOLIB_STREAM_NAME_SIZE];
        const uint64_t size = audiolib_soundbank_media_name(media, sizeof(media), b) ? file_size_of(media) : 0;
        b->media_size = size > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(size);
    }
    b->state_flags = AUDIOLIB_BANK_UNLOADED;
    return b;
}

audiolib_soundbank_data* audiolib_soundbank_find(uint32_t id)
{
    bank_table& t = table();
    // Under the bank lock: DLC removal frees records on another thread.
    os_critical_section_scope scope(t.bank_lock);
    const uint16_t* i = t.index.find_data(id);
    return i != nullptr ? &t.records[*i] : nullptr;
}

audiolib_soundbank_data* audiolib_soundbank_find_by_name(const char* name)
{
    return name != nullptr ? audiolib_soundbank_find(audiolib_id_from_name(name)) : nullptr;
}

bool audiolib_soundbank_exists(const char* name)
{
    return audiolib_soundbank_find_by_name(name) != nullptr;
}

audiolib_soundbank_data* audiolib_soundbank_get(uint32_t id)
{
    return audiolib_soundbank_find(id);
}

int32_t audiolib_soundbank_request_load(uint32_t id, int32_t pool_id)
{
    bank_table& t = table();
    os_critical_section_scope scope(t.bank_lock);
    audiolib_soundbank_data* b = audiolib_soundbank_find(id);
    if (b == nullptr) {
        return -102;
    }
    b->pool_id = pool_id;
    if ((b->state_flags & (AUDIOLIB_BANK_LOAD_REQUESTED | AUDIOLIB_BANK_LOADED)) == 0) {
        b->state_flags &= ~AUDIOLIB_BANK_UNLOAD_REQUESTED;
        b->state_flags |= AUDIOLIB_BANK_LOAD_REQUESTED;
        t.list_lock.lock_write();
        move_to(soundbank_index_of(b), 1);
        t.list_lock.unlock_write();
    }
    return 0;
}

int32_t audiolib_soundbank_request_unload(uint32_t id)
{
    bank_table& t = table();
    os_critical_section_scope scope(t.bank_lock);
    audiolib_soundbank_data* b = audiolib_soundbank_find(id);
    if (b == nullptr) {
        return -102;
    }
    b->state_flags &= ~AUDIOLIB_BANK_LOAD_REQUESTED;
    b->state_flags |= AUDIOLIB_BANK_UNLOAD_REQUESTED;
    if ((b->state_flags & AUDIOLIB_BANK_LOADED) != 0) {
        t.list_lock.lock_write();
        move_to(soundbank_index_of(b), 5);
        t.list_lock.unlock_write();
    }
    return 0;
}

namespace {

template <class fn>
auto with_bank(uint32_t id, fn&& f) -> decltype(f(static_cast<audiolib_soundbank_data*>(nullptr)))
{
    os_critical_section_scope scope(table().bank_lock);
    audiolib_soundbank_data* b = audiolib_soundbank_find(id);
    using result = decltype(f(b));
    return b != nullptr ? f(b) : result{};
}

}  // namespace

bool audiolib_soundbank_is_loaded(uint32_t id)
{
    return with_bank(id, [](audiolib_soundbank_data* b) { return (b->state_flags & AUDIOLIB_BANK_LOADED) != 0; });
}

bool audiolib_soundbank_is_unloaded(uint32_t id)
{
    return with_bank(id, [](audiolib_soundbank_data* b) { return (b->state_flags & AUDIOLIB_BANK_UNLOADED) != 0; });
}

bool audiolib_soundbank_is_cacheable(uint32_t id)
{
    return with_bank(id, [](audiolib_soundbank_data* b) { return (b->bank_flags & AUDIOLIB_BANK_CACHEABLE) != 0; });
}

bool audiolib_soundbank_is_unloading(uint32_t id)
{
    return with_bank(
        id, [](audiolib_soundbank_data* b) { return (b->bank_flags & AUDIOLIB_BANK_UNLOAD_IN_PROGRESS) != 0; });
}

uint16_t audiolib_soundbank_open_count(uint32_t id)
{
    return with_bank(id, [](audiolib_soundbank_data* b) { return b->open_count; });
}

void audiolib_soundbank_set_media_available(uint32_t id, bool available)
{
    with_bank(id, [available](audiolib_soundbank_data* b) {
        b->bank_flags = available ? (b->bank_flags | AUDIOLIB_BANK_MEDIA_AVAILABLE)
                                  : (b->bank_flags & ~AUDIOLIB_BANK_MEDIA_AVAILABLE);
        return 0;
    });
}

void audiolib_soundbank_set_unloading(uint32_t id, bool unloading)
{
    with_bank(id, [unloading](audiolib_soundbank_data* b) {
        b->bank_flags = unloading ? (b->bank_flags | AUDIOLIB_BANK_UNLOAD_IN_PROGRESS)
                                  : (b->bank_flags & ~AUDIOLIB_BANK_UNLOAD_IN_PROGRESS);
        return 0;
    });
}

bool audiolib_soundbank_is_voice(uint32_t id)
{
    const audiolib_soundbank_data* b = audiolib_soundbank_find(id);
    return b != nullptr && (b->bank_flags & AUDIOLIB_BANK_VOICE) != 0;
}

bool audiolib_soundbank_is_loadable(uint32_t id, bool exclude_cacheable)
{
    return with_bank(id, [exclude_cacheable](audiolib_soundbank_data* b) {
        return (b->state_flags & AUDIOLIB_BANK_RESIDENT) == 0 &&
               (!exclude_cacheable || (b->bank_flags & AUDIOLIB_BANK_CACHEABLE) == 0);
    });
}

int32_t audiolib_soundbank_list_of(uint32_t id)
{
    os_critical_section_scope scope(table().bank_lock);
    audiolib_soundbank_data* b = audiolib_soundbank_find(id);
    return b != nullptr ? table().list_of[soundbank_index_of(b)] : -1;
}

uint32_t audiolib_soundbank_count()
{
    return AUDIOLIB_MAX_SOUNDBANKS - table().free_list.count;
}

bool audiolib_soundbank_init_loaded()
{
    return table().init_loaded.load();
}

// ---- names ----

bool audiolib_soundbank_file_name(char* out, uint32_t size, const audiolib_soundbank_data* b)
{
    return bank_name_with(out, size, b, ".bnk_pc");
}

bool audiolib_soundbank_media_name(char* out, uint32_t size, const audiolib_soundbank_data* b)
{
    return bank_name_with(out, size, b, "_media.bnk_pc");
}

bool audiolib_soundbank_media_base_name(char* out, uint32_t size, const audiolib_soundbank_data* b)
{
    return bank_name_with(out, size, b, "_media");
}

bool audiolib_soundbank_media_name_by_id(char* out, uint32_t size, uint32_t id)
{
    const audiolib_soundbank_data* b = audiolib_soundbank_find(id);
    if (b == nullptr) {
        if (out != nullptr && size > 0) {
            out[0] = '\0';
        }
        return false;
    }
    return audiolib_soundbank_media_name(out, size, b);
}

bool audiolib_make_file_name(char* out, uint32_t size, const char* base, const char* extension)
{
    if (out == nullptr || size == 0 || base == nullptr) {
        return false;
    }
    const int n = extension != nullptr ? std::snprintf(out, size, "%s.%s", base, extension)
                                       : std::snprintf(out, size, "%s", base);
    if (n < 0 || static_cast<uint32_t>(n) >= size) {
        out[0] = '\0';
        return false;
    }
    return true;
}

// ---- the task ----

uint8_t audiolib_soundbank_process(void*, uint32_t, uint32_t)
{
    bank_table& t = table();
    if (!t.initialised.load()) {
        return 0;
    }
    for (soundbank_slot_allocator* a : t.slot_allocators) {
        if (a != nullptr) {
            soundbank_slot_allocator_step(a);
        }
    }
    for (void* a : t.voice_allocators) {
        if (a != nullptr) {
            voice_bank_allocator_step(a);
        }
    }
    os_critical_section_scope scope(t.bank_lock);
    uint16_t walk[AUDIOLIB_MAX_SOUNDBANKS];

    t.list_lock.lock_write();
    uint32_t n = list_snapshot(1, walk);
    for (uint32_t k = 0; k < n; ++k) {
        audiolib_soundbank_data* b = &t.records[walk[k]];
        if ((b->bank_flags & AUDIOLIB_BANK_LOAD_ERROR) != 0) {
            continue;
        }
        b->state_flags &= ~AUDIOLIB_BANK_LOADED;
        const bool init = (b->bank_flags & AUDIOLIB_BANK_INIT) != 0;
        if (!t.init_loaded.load() && (!init || audiolib_shutting_down())) {
            continue;
        }
        if ((b->state_flags & AUDIOLIB_BANK_LOAD_REQUESTED) != 0) {
            b->state_flags &= ~(AUDIOLIB_BANK_UNLOADED | AUDIOLIB_BANK_LOAD_REQUESTED);
            audiolib_kit_load_bank(b);
            move_to(walk[k], 3);
        }
    }
    t.list_lock.unlock_write();

    t.list_lock.lock_write();
    n = list_snapshot(2, walk);
    for (uint32_t k = 0; k < n; ++k) {
        audiolib_soundbank_data* b = &t.records[walk[k]];
        b->state_flags &= ~AUDIOLIB_BANK_LOADED;
        if ((b->bank_flags & AUDIOLIB_BANK_LOAD_ERROR) != 0 || (b->state_flags & AUDIOLIB_BANK_UNLOADED) != 0) {
            b->state_flags &= ~AUDIOLIB_BANK_UNLOAD_REQUESTED;
            move_to(walk[k], (b->state_flags & AUDIOLIB_BANK_LOAD_REQUESTED) != 0 ? 1 : 0);
            if ((b->bank_flags & AUDIOLIB_BANK_INIT) != 0) {
                t.init_loaded.store(false);
            }
        }
    }
    t.list_lock.unlock_write();

    t.list_lock.lock_write();
    n = list_snapshot(3, walk);
    for (uint32_t k = 0; k < n; ++k) {
        audiolib_soundbank_data* b = &t.records[walk[k]];
        if ((b->state_flags & AUDIOLIB_BANK_LOADED) != 0) {
            b->state_flags &= ~(AUDIOLIB_BANK_UNLOADED | AUDIOLIB_BANK_LOAD_REQUESTED);
            move_to(walk[k], (b->state_flags & AUDIOLIB_BANK_UNLOAD_REQUESTED) != 0 ? 5 : 4);
            if ((b->bank_flags & AUDIOLIB_BANK_INIT) != 0) {
                t.init_loaded.store(true);
            }
        }
        if ((b->state_flags & AUDIOLIB_BANK_UNLOADED) != 0) {
            move_to(walk[k], 2);
        } else if ((b->state_flags & AUDIOLIB_BANK_UNLOAD_REQUESTED) != 0) {
            b->state_flags &= ~AUDIOLIB_BANK_LOADED;
            audiolib_kit_unload_bank(b);
            move_to(walk[k], 2);
        }
    }
    t.list_lock.unlock_write();

    t.list_lock.lock_write();
    n = list_snapshot(5, walk);
    for (uint32_t k = 0; k < n; ++k) {
        audiolib_soundbank_data* b = &t.records[walk[k]];
        if ((b->state_flags & AUDIOLIB_BANK_UNLOAD_REQUESTED) != 0) {
            b->state_flags &= ~AUDIOLIB_BANK_LOADED;
            audiolib_kit_unload_bank(b);
            move_to(walk[k], 2);
        }
    }
    t.list_lock.unlock_write();
    return 0;
}

void audiolib_soundbank_on_result(uint32_t type, uint32_t id)
{
    bank_table& t = table();
    os_critical_section_scope scope(t.bank_lock);
    audiolib_soundbank_data* b = audiolib_soundbank_find(id);
    if (b == nullptr || b->id != id) {
        // A named bank is indexed under its name's id: find it by its own.
        b = nullptr;
        for (uint16_t i = 0; i < AUDIOLIB_MAX_SOUNDBANKS && b == nullptr; ++i) {
            if (t.list_of[i] != k_free && t.records[i].id == id) {
                b = &t.records[i];
            }
        }
    }
    if (b == nullptr) {
        return;
    }
    switch (type) {
        case 1:
            b->state_flags &= ~AUDIOLIB_BANK_UNLOADED;
            b->state_flags |= AUDIOLIB_BANK_LOADED;
            break;
        case 0:
            if ((b->state_flags & AUDIOLIB_BANK_LOAD_REQUESTED) != 0) {
                b->bank_flags |= AUDIOLIB_BANK_LOAD_ERROR;
                b->state_flags &= ~AUDIOLIB_BANK_LOADED;
                b->state_flags |= AUDIOLIB_BANK_UNLOADED;
            }
            break;
        case 2:
            b->state_flags &= ~AUDIOLIB_BANK_LOADED;
            b->state_flags |= AUDIOLIB_BANK_UNLOADED;
            break;
        default:
            break;
    }
}

// ---- RAM media, DLC ----

void audiolib_soundbank_preload_ram_media()
{
    bank_table& t = table();
    const audiolib_init_settings& s = audiolib_settings();
    if (s.file_preload == nullptr || s.allocator == nullptr) {
        return;
    }
    os_critical_section_scope scope(t.bank_lock);
    for (uint16_t i = 0; i < AUDIOLIB_MAX_SOUNDBANKS; ++i) {
        audiolib_soundbank_data* b = &t.records[i];
        if (t.list_of[i] == k_free || (b->bank_flags & AUDIOLIB_BANK_RAM) == 0 || b->has_media == 0 ||
            (b->state_flags & AUDIOLIB_BANK_RESIDENT) == 0) {
            continue;
        }
        char media[AUDIOLIB_STREAM_NAME_SIZE];
        if (!audiolib_soundbank_media_name(media, sizeof(media), b)) {
            continue;
        }
        const uint64_t size = file_size_of(media);
        if (size > 0 && size <= s.allocator->free_bytes()) {
            s.file_preload(media, s.allocator);
        }
    }
}

bool audiolib_soundbank_load_dlc(int8_t dlc)
{
    return audio_banks_load(dlc) >= 0 && audio_banks_load_lookups(dlc) >= 0;
}

bool audiolib_soundbank_remove_dlc()
{
    bank_table& t = table();
    for (uint32_t round = 0; round < k_remove_rounds; ++round) {
        bool repeat = false;
        {
            os_critical_section_scope scope(t.bank_lock);
            uint16_t freed[k_remove_batch];
            uint32_t freed_count = 0;
            uint32_t collected = 0;
            t.list_lock.lock_read();
            uint16_t walk[AUDIOLIB_MAX_SOUNDBANKS];
            for (uint8_t list = 0; list < k_lists && collected < k_remove_batch; ++list) {
                const uint32_t n = list_snapshot(list, walk);
                for (uint32_t k = 0; k < n && collected < k_remove_batch; ++k) {
                    audiolib_soundbank_data* b = &t.records[walk[k]];
                    if (b->dlc < 0) {
                        continue;
                    }
                    ++collected;
                    // A bank the kit holds or is loading is unloaded first:
                    // freeing it now would leave the kit a bank without a
                    // record.
                    const bool loading =
                        list == 3 || (list == 1 && (b->state_flags & AUDIOLIB_BANK_LOAD_REQUESTED) != 0);
                    if ((b->state_flags & AUDIOLIB_BANK_LOADED) != 0 || loading || list == 2 || list == 5) {
                        audiolib_soundbank_request_unload(b->id);
                        repeat = true;
                        continue;
                    }
                    if (t.lookups.remove(b->id)) {
                        --t.lookup_used;
                    }
                    freed[freed_count++] = walk[k];
                }
            }
            t.list_lock.unlock_read();
            for (uint32_t k = 0; k < freed_count; ++k) {
                audiolib_soundbank_data* b = &t.records[freed[k]];
                const uint32_t key = std::strcmp(b->name, "Unknown") == 0 ? b->id : audiolib_id_from_name(b->name);
                const uint16_t* indexed = t.index.find_data(key);
                if (indexed != nullptr && *indexed == freed[k]) {
                    t.index.remove(key);
                }
                move_to(freed[k], k_free);
            }
            if (freed_count == k_remove_batch) {
                repeat = true;
            }
        }
        if (!repeat) {
            return true;
        }
        audiolib_wait_pass(5);
    }
    debug_error(false, "audio", "downloadable content banks did not unload within 10 s");
    return false;
}

// ---- file lookup table ----

void audiolib_file_lookup_reset()
{
    bank_table& t = table();
    if (t.lookups.initialised && t.lookups.capacity > 0) {
        t.lookups.reset();
    }
    t.lookup_used = 0;
}

const v_wwise_gameside_file_lookup_data* audiolib_file_lookup_find(uint32_t file_id)
{
    bank_table& t = table();
    if (t.lookups.capacity == 0) {
        return nullptr;
    }
    return t.lookups.find_data(file_id);
}

uint32_t audiolib_file_lookup_count()
{
    return table().lookup_used;
}

uint32_t audiolib_file_lookup_capacity()
{
    return table().lookups.capacity;
}
