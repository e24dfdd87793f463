#include "lib/gamelib/world/object_prop_list.h"

#include <algorithm>
#include <cstring>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/page_mempool.h"

namespace {

// One block for every list in use at once. Set up on first use, so that no
// static initialiser order matters.
alignas(16) uint8_t g_prop_block[OBJECT_PROP_POOL_BYTES];
page_mempool g_prop_pool;
bool g_prop_pool_ready = false;

page_mempool* prop_pool()
{
    if (!g_prop_pool_ready) {
        page_mempool_init(&g_prop_pool, g_prop_block, sizeof(g_prop_block), OBJECT_PROP_POOL_PAGE, "prop block pool", 1,
                          0);
        g_prop_pool_ready = true;
    }
    return &g_prop_pool;
}

object_prop_entry* entry_at(object_prop_list* list, uint32_t offset)
{
    return reinterpret_cast<object_prop_entry*>(list->buffer + offset);
}

uint32_t next_offset(object_prop_list* list, uint32_t offset)
{
    return offset + world_entry_length(entry_at(list, offset)->size);
}

// Makes room for `length` more bytes; false (list unchanged) when the list
// would pass its 16-bit limit or the pool has no room.
bool reserve(object_prop_list* list, uint32_t length)
{
    const uint32_t wanted = uint32_t{list->used} + length;
    if (wanted <= list->capacity) {
        return true;
    }
    if (wanted > OBJECT_PROP_LIST_MAX_BYTES) {
        return false;
    }
    page_mempool* const pool = prop_pool();
    uint8_t* block = nullptr;
    if (list->buffer != nullptr) {
        block = static_cast<uint8_t*>(pool->resize_last(list->buffer, wanted, 1));
    }
    if (block == nullptr) {
        block = static_cast<uint8_t*>(pool->alloc(wanted, 1));
        if (block == nullptr) {
            return false;
        }
        if (list->buffer != nullptr) {
            std::memcpy(block, list->buffer, list->used);
            if (list->name != nullptr) {
                list->name = reinterpret_cast<char*>(block + (reinterpret_cast<uint8_t*>(list->name) - list->buffer));
            }
            pool->free(list->buffer);
        }
    }
    list->buffer = block;
    const uint64_t actual = pool->block_size(block);
    list->capacity = static_cast<uint16_t>(actual > OBJECT_PROP_LIST_MAX_BYTES ? OBJECT_PROP_LIST_MAX_BYTES : actual);
    return true;
}

// Whether a text entry's data holds its terminating zero.
bool text_is_terminated(const uint8_t* data, uint32_t size)
{
    return std::memchr(data, 0, size) != nullptr;
}

// The check of a stored record's entries (`size` bytes at `entries`): they
// tile the bytes exactly, there are `count` of them, none is empty, typed
// entries have their sizes, texts their zero, and a name offset (when not 0)
// is the data of a text entry. The one walk over outside bytes; every later
// find over the record relies on it.
bool record_entries_valid(const uint8_t* entries, uint32_t size, uint32_t count, uint32_t name_offset)
{
    uint32_t offset = 0;
    uint32_t seen = 0;
    bool name_found = name_offset == 0;
    while (offset < size) {
        if (size - offset < WORLD_ENTRY_HEADER_SIZE) {
            return false;
        }
        const uint8_t* const entry = entries + offset;
        const uint16_t type = get_le16(entry + WORLD_ENTRY_OFFSET_TYPE);
        const uint32_t data_size = get_le16(entry + WORLD_ENTRY_OFFSET_SIZE);
        const uint32_t length = world_entry_length(data_size);
        if (data_size == 0 || length > size - offset) {
            return false;
        }
        const uint8_t* const data = entry + WORLD_ENTRY_HEADER_SIZE;
        if ((type == OBJECT_PROP_STRING && !text_is_terminated(data, data_size)) ||
            (type == OBJECT_PROP_POSITION && data_size < WORLD_ENTRY_POSITION_SIZE) ||
            (type == OBJECT_PROP_TRANSFORM && data_size < WORLD_ENTRY_TRANSFORM_SIZE)) {
            return false;
        }
        if (type == OBJECT_PROP_STRING && offset + WORLD_ENTRY_HEADER_SIZE == name_offset) {
            name_found = true;
        }
        offset += length;
        ++seen;
    }
    return seen == count && name_found;
}

// Drops what the list holds (an owned buffer goes back to the pool) and
// leaves it empty with no parent.
void reset(object_prop_list* list)
{
    object_prop_list_clear(list);
    list->parent_handle = OBJECT_HANDLE_NONE;
}

}  // namespace

void object_prop_list_init(object_prop_list* list)
{
    *list = object_prop_list{};
}

void object_prop_list_clear(object_prop_list* list)
{
    if (list->owns_buffer != 0 && list->buffer != nullptr) {
        prop_pool()->free(list->buffer);
    }
    const object_handle parent = list->parent_handle;
    *list = object_prop_list{};
    list->parent_handle = parent;
}

object_prop_entry* object_prop_list_find(object_prop_list* list, const object_prop_key& key)
{
    if (list->entry_count == 0 || list->buffer == nullptr || list->used == 0) {
        return nullptr;
    }
    const uint32_t start = list->cursor < list->used ? list->cursor : 0;
    uint32_t offset = start;
    do {
        object_prop_entry* const entry = entry_at(list, offset);
        uint32_t next = next_offset(list, offset);
        if (next >= list->used) {
            next = 0;
        }
        if (entry->key == key.checksum) {
            list->cursor = next;
            return entry;
        }
        offset = next;
    } while (offset != start);
    return nullptr;
}

bool object_prop_list_find_typed(object_prop_entry** out, object_prop_list* list, const object_prop_key& key,
                                 uint16_t type)
{
    object_prop_entry* const entry = object_prop_list_find(list, key);
    if (out != nullptr) {
        *out = entry;
    }
    return entry != nullptr && entry->type == type;
}

object_prop_entry* object_prop_list_add(object_prop_list* list, const object_prop_key& key, uint32_t size,
                                        uint16_t type, bool at_front)
{
    if (list->buffer == nullptr) {
        list->owns_buffer = 1;
        list->entry_count = 0;
        list->used = 0;
        list->capacity = 0;
    } else if (list->owns_buffer == 0) {
        return nullptr;
    }
    if (object_prop_entry* const existing = object_prop_list_find(list, key)) {
        return existing->type == type && existing->size == size ? existing : nullptr;
    }
    if (size > OBJECT_PROP_LIST_MAX_BYTES) {
        return nullptr;
    }
    const uint32_t length = world_entry_length(size);
    if (!reserve(list, length)) {
        return nullptr;
    }
    uint32_t offset = list->used;
    if (at_front) {
        std::memmove(list->buffer + length, list->buffer, list->used);
        if (list->name != nullptr) {
            list->name += length;
        }
        // The cursor keeps pointing at the entry it pointed at: an offset
        // left behind would now fall inside an entry.
        list->cursor += length;
        offset = 0;
    }
    object_prop_entry* const entry = entry_at(list, offset);
    entry->type = type;
    entry->size = static_cast<uint16_t>(size);
    entry->key = key.checksum;
    list->used = static_cast<uint16_t>(list->used + length);
    ++list->entry_count;
    return entry;
}

object_prop_entry* object_prop_list_add_string(object_prop_list* list, const object_prop_key& key, const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    const uint32_t length = static_cast<uint32_t>(std::strlen(text)) + 1;
    object_prop_entry* const entry = object_prop_list_add(list, key, length, OBJECT_PROP_STRING, false);
    if (entry != nullptr) {
        std::memcpy(entry->data(), text, length);
    }
    return entry;
}

void object_prop_list_set_name(object_prop_list* list, const char* name)
{
    object_prop_entry* const entry = object_prop_list_add_string(list, object_prop_name_key, name);
    if (entry != nullptr) {
        list->name = reinterpret_cast<char*>(entry->data());
    }
}

object_prop_entry* object_prop_list_add_data(object_prop_list* list, const object_prop_key& key, const void* bytes,
                                             int32_t size)
{
    if (size <= 0) {
        return nullptr;
    }
    object_prop_entry* const entry =
        object_prop_list_add(list, key, static_cast<uint32_t>(size), OBJECT_PROP_DATA, false);
    if (entry != nullptr) {
        std::memcpy(entry->data(), bytes, static_cast<size_t>(size));
    }
    return entry;
}

const char* object_prop_list_get_string(object_prop_list* list, const object_prop_key& key)
{
    object_prop_entry* entry = nullptr;
    if (!object_prop_list_find_typed(&entry, list, key, OBJECT_PROP_STRING) ||
        !text_is_terminated(entry->data(), entry->size)) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(entry->data());
}

const char* object_prop_list_get_text(object_prop_list* list, const object_prop_key& key)
{
    return object_prop_list_get_string(list, key);
}

bool object_prop_list_copy_string(object_prop_list* list, const object_prop_key& key, char* buffer, uint32_t length)
{
    const char* const text = length != 0 ? object_prop_list_get_string(list, key) : nullptr;
    if (text == nullptr) {
        return false;
    }
    const size_t n = std::min<size_t>(std::strlen(text), length - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return true;
}

void object_prop_list_read_string(object_prop_list* list, const object_prop_key& key, char* buffer, uint32_t length)
{
    object_prop_list_copy_string(list, key, buffer, length);
}

uint32_t object_prop_list_get_data(object_prop_list* list, const object_prop_key& key, const void** out)
{
    object_prop_entry* entry = nullptr;
    if (!object_prop_list_find_typed(&entry, list, key, OBJECT_PROP_DATA)) {
        return 0;
    }
    *out = entry->data();
    return entry->size;
}

uint32_t object_prop_list_copy_data(object_prop_list* list, const object_prop_key& key, void* buffer, uint32_t length)
{
    const void* data = nullptr;
    const uint32_t size = object_prop_list_get_data(list, key, &data);
    if (size == 0 || size > length) {
        return 0;
    }
    std::memcpy(buffer, data, size);
    return size;
}

bool object_prop_list_get_transform(object_prop_list* list, const object_prop_key& key, vector3* position,
                                    matrix33* orientation)
{
    object_prop_entry* const entry = object_prop_list_find(list, key);
    if (entry == nullptr) {
        return false;
    }
    if (entry->type == OBJECT_PROP_POSITION && entry->size >= sizeof(vector3)) {
        std::memcpy(position, entry->data(), sizeof(vector3));
        *orientation = matrix33{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
        return true;
    }
    if (entry->type == OBJECT_PROP_TRANSFORM && entry->size >= sizeof(vector3) + sizeof(quaternion)) {
        quaternion q;
        std::memcpy(position, entry->data(), sizeof(vector3));
        std::memcpy(&q, entry->data() + sizeof(vector3), sizeof(quaternion));
        quaternion_to_matrix(q, orientation);
        return true;
    }
    return false;
}

bool object_prop_list_read_record(object_prop_list* list, cfile_handle* file)
{
    reset(list);
    auto* const record = static_cast<uint8_t*>(cfile_memory_pointer(file));
    const uint64_t position = cfile_tell(file);
    const uint64_t length = cfile_length(file);
    const uint64_t remaining = position < length ? length - position : 0;
    if (record == nullptr || remaining < WORLD_RECORD_HEADER_SIZE) {
        return false;
    }
    const uint32_t entry_bytes = get_le16(record + WORLD_RECORD_OFFSET_ENTRY_BYTES);
    const uint32_t record_size = WORLD_RECORD_HEADER_SIZE + entry_bytes;
    if (record_size > remaining) {
        return false;
    }
    // The length lies inside the file: whatever the record holds, the walk
    // goes on after it.
    cfile_seek(file, record_size, 1);
    uint8_t* const entries = record + WORLD_RECORD_HEADER_SIZE;
    const uint32_t count = get_le16(record + WORLD_RECORD_OFFSET_ENTRY_COUNT);
    const uint32_t name_offset = get_le16(record + WORLD_RECORD_OFFSET_NAME);
    // Entries are read in place as object_prop_entry: they must sit at
    // 4-byte boundaries of memory, as they do in any blob loaded to an
    // aligned buffer.
    const bool aligned = (reinterpret_cast<uintptr_t>(entries) & (WORLD_ENTRY_ALIGN - 1)) == 0;
    if (!aligned || !record_entries_valid(entries, entry_bytes, count, name_offset)) {
        return false;
    }
    list->handle = get_le64(record + WORLD_RECORD_OFFSET_HANDLE);
    list->parent_handle = get_le64(record + WORLD_RECORD_OFFSET_PARENT);
    list->class_checksum = get_le32(record + WORLD_RECORD_OFFSET_CLASS);
    list->entry_count = static_cast<uint16_t>(count);
    list->owns_buffer = 0;
    list->used = static_cast<uint16_t>(entry_bytes);
    list->capacity = static_cast<uint16_t>(entry_bytes);
    list->buffer = entries;
    list->name = name_offset != 0 ? reinterpret_cast<char*>(entries + name_offset) : nullptr;
    list->cursor = 0;
    return true;
}

bool object_prop_list_next_record(object_prop_list* list, cfile_handle* file)
{
    while (!cfile_eof(file)) {
        const uint64_t start = cfile_tell(file);
        const bool read = object_prop_list_read_record(list, file);
        const bool moved = cfile_tell(file) != start;
        if (moved) {
            cfile_align(WORLD_RECORD_ALIGN, file);
        }
        if (read) {
            return true;
        }
        if (!moved) {
            return false;  // a record whose length runs past the file ends the walk
        }
    }
    return false;
}

uint64_t object_prop_pool_used_bytes()
{
    return prop_pool()->used_bytes();
}
