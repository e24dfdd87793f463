#include "lib/audio/audiolib_settings.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "lib/audio/audiolib.h"
#include "lib/audio/audiolib_file_formats.h"
#include "lib/audio/audiolib_soundbank.h"
#include "lib/audio/audiolib_voice.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/hash/dynamic_hash_table.h"
#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "platform/os/os.h"

namespace {

audiolib_audio_settings g_settings;
std::atomic<bool> g_settings_loaded{false};

// The listener is written by the game's audio thread and read by the main
// audio thread; a small lock keeps the transform whole.
struct listener_state {
    os_critical_section lock;
    vector3 position{0, 0, 0};
    vector3 front{0, 0, 1};
    vector3 top{0, 1, 0};
    bool has_orientation = false;
    uint32_t pending = 0;
};
listener_state g_listener;

struct environment_state {
    os_critical_section lock;
    audiolib_environment value{};
};
environment_state g_environment;

audiolib_occlusion_entry g_occlusion[AUDIOLIB_OCCLUSION_LIST_SIZE];
uint32_t g_occlusion_count = 0;
// How many listed objects fall in each bucket of their id: every object is
// looked up on every update, and most of them are not in the list.
uint8_t g_occlusion_marks[1024];

uint8_t& occlusion_mark(uint32_t object_id)
{
    return g_occlusion_marks[(object_id * 2654435761u) >> 22];
}

int wwise_alr_hash(uint32_t key, int buckets)
{
    return static_cast<int>(key % static_cast<uint32_t>(buckets));
}

using stop_event_table = dynamic_hash_table_basic<uint32_t, uint32_t, wwise_alr_hash, uint16_t>;
stop_event_table g_stop_events;
bool g_stop_events_active = false;

using audiolib_files::k_audio_info_header_size;
using audiolib_files::k_audio_info_pair_size;
constexpr uint32_t k_extra_capacity = 50;

// Creates the table with n + 50 entries from the library allocator; inactive
// when the sum does not fit the 16-bit indices or the memory is not there.
void create_table(uint32_t n)
{
    g_stop_events_active = false;
    const uint32_t capacity = n + k_extra_capacity;
    if (capacity >= stop_event_table::none) {
        debug_error(false, "audio", "audio info: %u records do not fit the stop-event table", n);
        return;
    }
    v_mempool_base* allocator = audiolib_settings().allocator;
    if (allocator == nullptr) {
        return;
    }
    auto* keys = static_cast<uint32_t*>(allocator->alloc(capacity * sizeof(uint32_t), 4));
    auto* links = static_cast<uint16_t*>(allocator->alloc(capacity * sizeof(uint16_t), 2));
    auto* heads = static_cast<uint16_t*>(allocator->alloc(capacity * sizeof(uint16_t), 2));
    auto* values = static_cast<uint32_t*>(allocator->alloc(capacity * sizeof(uint32_t), 4));
    if (keys == nullptr || links == nullptr || heads == nullptr || values == nullptr) {
        return;
    }
    g_stop_events.init(capacity, keys, links, heads, values);
    g_stop_events_active = g_stop_events.initialised;
}

}  // namespace

// ---- settings ----

bool audio_settings_load()
{
    if (g_settings_loaded.load(std::memory_order_acquire)) {
        return true;
    }
    g_settings = {};
    xml_element* table =
        cfile_exists("audio_settings.xtbl") ? xml_table_parse("audio_settings.xtbl", nullptr) : nullptr;
    if (table != nullptr) {
        const xml_element* global = xml_table_find_element(table, "global_settings");
        if (global != nullptr) {
            const xml_element* general = xml_table_find_element(global, "general_settings");
            if (general != nullptr) {
                g_settings.speed_of_sound = 343.5f;
                xml_table_get_float(&g_settings.speed_of_sound, general, "Speed_of_sound");
                xml_table_get_float(&g_settings.health_adjust_rate, general, "Health_adjust_rate");
            }
            g_settings.doppler_multiplier = 10.0f;
            const xml_element* doppler = xml_table_find_element(global, "Doppler_settings");
            if (doppler != nullptr) {
                xml_table_get_float(&g_settings.doppler_multiplier, doppler, "Doppler_multiplier");
            }
        }
        xml_table_release(table);
    }
    g_settings.loaded = true;
    g_settings_loaded.store(true, std::memory_order_release);
    return true;
}

void audio_settings_unload()
{
    g_settings_loaded.store(false, std::memory_order_release);
}

const audiolib_audio_settings& audiolib_audio_settings_get()
{
    return g_settings;
}

// ---- listener ----

int32_t audiolib_set_listener(const vector3* position, const matrix33* orientation)
{
    if (!g_settings_loaded.load(std::memory_order_acquire) || position == nullptr) {
        return -1;
    }
    os_critical_section_scope scope(g_listener.lock);
    const vector3& old = g_listener.position;
    if (std::fabs(position->x - old.x) > 0.01f || std::fabs(position->y - old.y) > 0.01f ||
        std::fabs(position->z - old.z) > 0.01f) {
        ++g_listener.pending;
    }
    g_listener.position = *position;
    if (orientation != nullptr) {
        g_listener.front = orientation->fvec;
        g_listener.top = orientation->uvec;
        g_listener.has_orientation = true;
        ++g_listener.pending;
    }
    return 0;
}

int32_t audiolib_get_listener(vector3* position, matrix33* orientation)
{
    if (!g_settings_loaded.load(std::memory_order_acquire)) {
        return -1;
    }
    os_critical_section_scope scope(g_listener.lock);
    if (position != nullptr) {
        *position = g_listener.position;
    }
    if (orientation != nullptr) {
        if (g_listener.has_orientation) {
            matrix_from_fvec_uvec(orientation, g_listener.front, g_listener.top);
        } else {
            *orientation = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
        }
    }
    return 0;
}

bool audiolib_listener_within(const vector3& point, float distance_squared)
{
    os_critical_section_scope scope(g_listener.lock);
    const float dx = point.x - g_listener.position.x;
    const float dy = point.y - g_listener.position.y;
    const float dz = point.z - g_listener.position.z;
    return dx * dx + dy * dy + dz * dz <= distance_squared;
}

bool audiolib_listener_take_pending(vector3* position, vector3* front, vector3* top)
{
    os_critical_section_scope scope(g_listener.lock);
    if (g_listener.pending == 0) {
        return false;
    }
    --g_listener.pending;
    *position = g_listener.position;
    *front = g_listener.front;
    *top = g_listener.top;
    return true;
}

uint32_t audiolib_listener_pending()
{
    os_critical_section_scope scope(g_listener.lock);
    return g_listener.pending;
}

void audiolib_listener_reset()
{
    os_critical_section_scope scope(g_listener.lock);
    g_listener.position = {0, 0, 0};
    g_listener.front = {0, 0, 1};
    g_listener.top = {0, 1, 0};
    g_listener.has_orientation = false;
    g_listener.pending = 0;
}

vector3 audiolib_listener_position()
{
    os_critical_section_scope scope(g_listener.lock);
    return g_listener.position;
}

// ---- environment ----

void audiolib_set_environment(const audiolib_environment& environment)
{
    os_critical_section_scope scope(g_environment.lock);
    g_environment.value = environment;
}

audiolib_environment audiolib_get_environment()
{
    os_critical_section_scope scope(g_environment.lock);
    return g_environment.value;
}

// ---- occlusion list ----

void audiolib_occlusion_list_remove(uint32_t object_id)
{
    if (occlusion_mark(object_id) == 0) {
        return;
    }
    for (uint32_t i = 0; i < g_occlusion_count; ++i) {
        if (g_occlusion[i].object_id == object_id) {
            std::memmove(&g_occlusion[i], &g_occlusion[i + 1], (g_occlusion_count - i - 1) * sizeof(g_occlusion[0]));
            --g_occlusion_count;
            --occlusion_mark(object_id);
            return;
        }
    }
}

void audiolib_occlusion_list_update(uint32_t object_id, const vector3& nearest, uint8_t* newly_started)
{
    if (*newly_started != 0) {
        *newly_started = 0;
        audiolib_occlusion_list_remove(object_id);
        if (g_occlusion_count < AUDIOLIB_OCCLUSION_LIST_SIZE) {
            std::memmove(&g_occlusion[1], &g_occlusion[0], g_occlusion_count * sizeof(g_occlusion[0]));
            g_occlusion[0] = {object_id, nearest};
            ++g_occlusion_count;
            ++occlusion_mark(object_id);
        }
        return;
    }
    for (uint32_t i = 0; occlusion_mark(object_id) != 0 && i < g_occlusion_count; ++i) {
        if (g_occlusion[i].object_id == object_id) {
            g_occlusion[i].position = nearest;
            return;
        }
    }
    if (g_occlusion_count < AUDIOLIB_OCCLUSION_LIST_SIZE) {
        g_occlusion[g_occlusion_count++] = {object_id, nearest};
        ++occlusion_mark(object_id);
    }
}

void audiolib_occlusion_list_reset()
{
    g_occlusion_count = 0;
    std::memset(g_occlusion_marks, 0, sizeof(g_occlusion_marks));
}

bool audiolib_pop_nearby_object(audiolib_occlusion_entry* out)
{
    os_critical_section_scope scope(audiolib_lock());
    if (g_occlusion_count == 0) {
        return false;
    }
    *out = g_occlusion[0];
    audiolib_occlusion_list_remove(out->object_id);
    return true;
}

uint32_t audiolib_occlusion_list_count()
{
    return g_occlusion_count;
}

// ---- audio info ----

bool audiolib_audio_info_merge(const uint8_t* data, uint64_t size, bool dlc, bool create)
{
    if (data == nullptr || size < k_audio_info_header_size) {
        debug_error(false, "audio", "audio info: a file of %llu bytes has no header",
                    static_cast<unsigned long long>(size));
        if (create && !dlc) {
            create_table(0);
        }
        return false;
    }
    const uint32_t n = get_le16(data + audiolib_files::k_audio_info_count_offset);
    if (k_audio_info_header_size + uint64_t{n} * k_audio_info_pair_size > size) {
        debug_error(false, "audio", "audio info: %u records pass the end of a file of %llu bytes", n,
                    static_cast<unsigned long long>(size));
        if (create && !dlc) {
            create_table(0);
        }
        return false;
    }
    if (create && !dlc) {
        create_table(n);
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* record = data + k_audio_info_header_size + i * k_audio_info_pair_size;
        const uint32_t play = get_le32(record + audiolib_files::k_audio_info_play_id);
        const uint32_t stop = get_le32(record + audiolib_files::k_audio_info_stop_id);
        if (!g_stop_events_active || g_stop_events.find(play) != stop_event_table::none) {
            // A DLC record of a known event is skipped; a base duplicate
            // keeps its first stop event.
            continue;
        }
        g_stop_events.add(play, stop);
    }
    return true;
}

bool audiolib_load_audio_info(int8_t package, bool create)
{
    char name[64];
    if (package < 1) {
        std::snprintf(name, sizeof(name), "%s", AUDIOLIB_AUDIO_INFO_FILE);
    } else {
        std::snprintf(name, sizeof(name), "dlc%d_%s", package, AUDIOLIB_AUDIO_INFO_FILE);
    }
    cfile_handle* file = cfile_open(name, "rb");
    if (file == nullptr) {
        return true;
    }
    const uint64_t length = cfile_length(file);
    // Larger than any table can hold: 16 + 8 * 65,535 bytes.
    const uint64_t limit = k_audio_info_header_size + uint64_t{0xFFFF} * k_audio_info_pair_size;
    const uint64_t to_read = length < limit ? length : limit;
    auto* bytes = static_cast<uint8_t*>(heap_alloc_locked(to_read > 0 ? to_read : 1, 16));
    bool ok = false;
    if (bytes != nullptr) {
        const uint64_t got = cfile_read(bytes, to_read, file);
        ok = audiolib_audio_info_merge(bytes, got, package >= 1, create);
        heap_free_locked(bytes);
    }
    cfile_close(file);
    return ok;
}

uint32_t audiolib_stop_event_of(uint32_t play_event)
{
    if (!g_stop_events_active) {
        return 0;
    }
    const uint32_t* stop = g_stop_events.find_data(play_event);
    return stop != nullptr ? *stop : 0;
}

bool audiolib_reset_audio_info()
{
    if (g_stop_events_active) {
        g_stop_events.reset();
    }
    audiolib_load_audio_info(-1, false);
    return true;
}

bool audiolib_audio_info_active()
{
    return g_stop_events_active;
}

uint32_t audiolib_audio_info_capacity()
{
    return g_stop_events_active ? g_stop_events.capacity : 0;
}

void audiolib_audio_info_forget()
{
    g_stop_events_active = false;
}

// ---- downloadable content ----

bool audiolib_mount_dlc(int8_t package)
{
    os_critical_section_scope scope(audiolib_lock());
    return audiolib_load_audio_info(package, false) && audiolib_soundbank_load_dlc(package) &&
           voc_sb_line_sit_load(package) && voice_control_load_dlc(package);
}

bool audiolib_unmount_dlc()
{
    {
        os_critical_section_scope scope(audiolib_lock());
        audiolib_voice_unload_dlc();
        audiolib_reset_audio_info();
    }
    return audiolib_soundbank_remove_dlc();
}
