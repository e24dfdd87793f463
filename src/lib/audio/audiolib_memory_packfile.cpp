#include "lib/audio/audiolib_memory_packfile.h"

#include <cstdio>
#include <cstring>

#include "lib/audio/audiolib_language.h"
#include "lib/audio/audiolib_soundbank.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/allocator.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t k_extra = 300;
constexpr uint32_t k_name_size = 65;
constexpr uint16_t k_none = 0xFFFF;

struct memory_file {
    uint64_t address;
    uint64_t size;
    uint16_t next;
    uint16_t previous;
    char name[k_name_size];
    uint16_t bucket;
};

struct memory_table {
    os_critical_section lock;
    bool ready = false;
    uint32_t capacity = 0;
    uint16_t* buckets = nullptr;
    memory_file* files = nullptr;
    uint32_t used = 0;
};

memory_table g_table;

// The name without its extension (and without folders), in `out`.
void base_name(const char* name, char* out)
{
    const char* slash = std::strrchr(name, '/');
    const char* start = slash != nullptr ? slash + 1 : name;
    const char* dot = std::strrchr(start, '.');
    size_t n = dot != nullptr ? static_cast<size_t>(dot - start) : std::strlen(start);
    if (n >= k_name_size) {
        n = k_name_size - 1;
    }
    std::memcpy(out, start, n);
    out[n] = '\0';
}

uint16_t find_locked(const char* name)
{
    if (!g_table.ready) {
        return k_none;
    }
    char key[k_name_size];
    base_name(name, key);
    const auto b = static_cast<uint32_t>(string_hash(key, static_cast<int>(g_table.capacity)));
    for (uint16_t i = g_table.buckets[b]; i != k_none; i = g_table.files[i].next) {
        if (string_equal_nocase(g_table.files[i].name, key)) {
            return i;
        }
    }
    return k_none;
}

}  // namespace

bool audiolib_memory_packfile_register(const char* path, v_allocator* allocator)
{
    if (path == nullptr || allocator == nullptr) {
        return false;
    }
    packfile_record record{};
    if (!packfile_load_condensed(path, allocator, &record)) {
        return false;
    }
    os_critical_section_scope scope(g_table.lock);
    if (g_table.ready) {
        return true;
    }
    // The capacity is kept in 16 bits.
    if (record.entry_count + k_extra >= k_none) {
        return false;
    }
    const auto capacity = static_cast<uint32_t>(record.entry_count + k_extra);
    auto* buckets = static_cast<uint16_t*>(allocator->alloc(capacity * sizeof(uint16_t), 2));
    auto* files = static_cast<memory_file*>(allocator->alloc(capacity * sizeof(memory_file), 8));
    if (buckets == nullptr || files == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < capacity; ++i) {
        buckets[i] = k_none;
    }
    g_table.buckets = buckets;
    g_table.files = files;
    g_table.capacity = capacity;
    g_table.used = 0;
    g_table.ready = true;
    for (uint64_t e = 0; e < record.entry_count; ++e) {
        const packfile_entry& entry = record.directory[e];
        const uint64_t offset = packfile_entry_offset(&entry);
        if (entry.name == nullptr || offset > record.data_held || entry.size > record.data_held - offset) {
            continue;
        }
        char key[k_name_size];
        base_name(entry.name, key);
        const uint16_t found = find_locked(key);
        memory_file* file = nullptr;
        if (found != k_none) {
            file = &g_table.files[found];
        } else {
            const auto i = static_cast<uint16_t>(g_table.used++);
            file = &g_table.files[i];
            std::memcpy(file->name, key, sizeof(key));
            file->bucket = static_cast<uint16_t>(string_hash(key, static_cast<int>(capacity)));
            file->previous = k_none;
            file->next = buckets[file->bucket];
            buckets[file->bucket] = i;
        }
        file->address = reinterpret_cast<uintptr_t>(record.data + offset);
        file->size = entry.size;
    }
    return true;
}

void audiolib_memory_packfile_release()
{
    os_critical_section_scope scope(g_table.lock);
    // The arrays belong to the packfile's pool, which its owner releases.
    g_table.ready = false;
    g_table.buckets = nullptr;
    g_table.files = nullptr;
    g_table.capacity = 0;
    g_table.used = 0;
}

bool audiolib_memory_packfile_ready()
{
    os_critical_section_scope scope(g_table.lock);
    return g_table.ready;
}

bool audiolib_memory_packfile_find(const char* name, const uint8_t** data, uint64_t* size)
{
    os_critical_section_scope scope(g_table.lock);
    const uint16_t i = name != nullptr ? find_locked(name) : k_none;
    if (i == k_none) {
        return false;
    }
    *data = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(g_table.files[i].address));
    *size = g_table.files[i].size;
    return true;
}

cfile_handle* audiolib_memory_packfile_open(const char* name)
{
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    if (!audiolib_memory_packfile_find(name, &data, &size)) {
        return nullptr;
    }
    return cfile_open_memory(const_cast<uint8_t*>(data), size, "rb");
}

bool audiolib_memory_packfile_read(const audiolib_soundbank_data* bank, uint64_t position, uint64_t length,
                                   void* destination)
{
    if (bank == nullptr || destination == nullptr) {
        return false;
    }
    char name[AUDIOLIB_STREAM_NAME_SIZE];
    if (!audiolib_soundbank_file_name(name, sizeof(name), bank)) {
        return false;
    }
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    if (!audiolib_memory_packfile_find(name, &data, &size) || position > size || length > size - position) {
        return false;
    }
    std::memcpy(destination, data + position, length);
    return true;
}
