#include "lib/gamelib/world/object_prop_list.h"

#include <cstring>

#include "lib/jolib/util/math/quaternion.h"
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
    return offset + object_prop_entry_length(entry_at(list, offset)->size);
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
    const uint32_t length = object_prop_entry_length(size);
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

void object_prop_list_set_name(object_prop_list* list, const char* name)
{
    if (name == nullptr) {
        return;
    }
    const uint32_t length = static_cast<uint32_t>(std::strlen(name)) + 1;
    object_prop_entry* const entry =
        object_prop_list_add(list, object_prop_name_key, length, OBJECT_PROP_STRING, false);
    if (entry == nullptr) {
        return;
    }
    std::memcpy(entry->data(), name, length);
    list->name = reinterpret_cast<char*>(entry->data());
}

const char* object_prop_list_get_string(object_prop_list* list, const object_prop_key& key)
{
    object_prop_entry* entry = nullptr;
    if (!object_prop_list_find_typed(&entry, list, key, OBJECT_PROP_STRING) || entry->size == 0 ||
        entry->data()[entry->size - 1] != '\0') {
        return nullptr;
    }
    return reinterpret_cast<const char*>(entry->data());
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

uint64_t object_prop_pool_used_bytes()
{
    return prop_pool()->used_bytes();
}
