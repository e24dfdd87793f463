#include "game/gamewide/preload.h"

#include <cstdio>
#include <cstring>

#include "game/gamewide/named_pools.h"
#include "game/gamewide/packfile_table.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/parse/parse.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/strings/string_hash_table.h"
#include "lib/jolib/util/strings/string_util.h"

namespace {

struct preload_handler_entry {
    char prefix[PRELOAD_PREFIX_SIZE];
    preload_handler handler;
};

constexpr size_t PREFIX_KEPT = 10;
constexpr uint32_t RIG_NAME_MAX = RIG_NAME_SIZE - 1;

preload_handler_entry g_handlers[PRELOAD_HANDLER_CAPACITY];
uint32_t g_handler_count = 0;

const char* const k_rig_extensions[] = {"rig_pc", "rig_ps2", "rig_ps3", "rig_xbox", "rig_xbox2", "rig_xb1", "rig_ps4"};

// Whether `text` begins with `prefix`, case ignored. An empty prefix matches
// nothing: it would take every file.
bool begins_with_nocase(const char* text, const char* prefix)
{
    return prefix[0] != '\0' && string_has_prefix_nocase(text, prefix);
}

bool list_load_and_pop(const char* list_name)
{
    if (!preload_list_load(list_name, preload_pool())) {
        return false;
    }
    packfile_unmount_top();
    return true;
}

}  // namespace

bool preload_handler_register(const char* prefix, preload_handler handler)
{
    if (prefix == nullptr) {
        return false;
    }
    const int32_t kind = preload_handler_find(prefix);
    if (kind >= 0) {
        g_handlers[kind].handler = handler;
        return true;
    }
    if (g_handler_count >= PRELOAD_HANDLER_CAPACITY) {
        return false;
    }
    preload_handler_entry& entry = g_handlers[g_handler_count++];
    std::memset(entry.prefix, 0, sizeof(entry.prefix));
    std::strncpy(entry.prefix, prefix, PREFIX_KEPT);
    entry.handler = handler;
    return true;
}

int32_t preload_handler_find(const char* extension)
{
    if (extension == nullptr) {
        return -1;
    }
    for (uint32_t kind = 0; kind < g_handler_count; ++kind) {
        if (begins_with_nocase(extension, g_handlers[kind].prefix)) {
            return static_cast<int32_t>(kind);
        }
    }
    return -1;
}

void preload_handlers_clear()
{
    std::memset(g_handlers, 0, sizeof(g_handlers));
    g_handler_count = 0;
}

bool preload_file_load(const char* path, v_allocator* pool, int32_t kind)
{
    if (path == nullptr || pool == nullptr || kind < 0 || static_cast<uint32_t>(kind) >= g_handler_count ||
        g_handlers[kind].handler == nullptr) {
        return false;
    }
    cfile_handle* const handle = cfile_open(path, "rb");
    if (handle == nullptr) {
        return false;
    }
    const uint64_t size = cfile_length(handle);
    void* const data = pool->alloc(size, 1);
    const bool read = data != nullptr && (size == 0 || cfile_read(data, size, handle) == size);
    cfile_close(handle);
    if (!read) {
        return false;
    }
    packfile_entry file{};
    file.name = path;
    file.size = size;
    file.compressed_size = size;
    g_handlers[kind].handler(&file, data);
    return true;
}

bool preload_list_load(const char* list_name, v_allocator* pool)
{
    packfile_record* record = nullptr;
    if (list_name == nullptr || pool == nullptr || !packfile_table_open(list_name, pool, &record) ||
        record == nullptr) {
        return false;
    }
    // A compressed archive that is not condensed keeps its entries packed in
    // memory: handlers would get compressed bytes, so none of them is called.
    if ((record->flags & PACKFILE_COMPRESSED) != 0 && !record->data_decompressed) {
        return true;
    }
    for (uint64_t i = 0; i < record->entry_count; ++i) {
        const packfile_entry* const file = &record->directory[i];
        const int32_t kind = preload_handler_find(path_get_extension(file->name));
        if (kind < 0 || g_handlers[kind].handler == nullptr) {
            continue;
        }
        // The directory comes from the file: an entry must lie inside the
        // data that was read.
        const uint64_t offset = packfile_entry_offset(file);
        if (offset > record->data_held || file->size > record->data_held - offset) {
            continue;
        }
        g_handlers[kind].handler(file, record->data + offset);
    }
    return true;
}

bool preload_anims_load()
{
    return list_load_and_pop("preload_anim");
}

bool preload_rigs_load()
{
    return list_load_and_pop("preload_rigs");
}

v_allocator* preload_pool()
{
    // The pools of "morph preload mempool" are the "animation" pool.
    return game_pool_find("animation");
}

uint32_t rig_list_load(string_hash_table* list, v_allocator* string_allocator, int32_t platform)
{
    if (list == nullptr || string_allocator == nullptr || platform < 0 ||
        platform >= static_cast<int32_t>(std::size(k_rig_extensions))) {
        return 0;
    }
    parse_state state;
    parse_init(&state);
    if (parse_open_file(&state, "preload_anim.tbl") != 0) {
        return 0;
    }
    uint32_t added = 0;
    while (true) {
        const char* const at = parse_skip_space(&state);
        if (at == nullptr || *at != '"') {
            break;  // "#End", the end of the text or something that is no name
        }
        const char* const start = at + 1;
        const char* end = start;
        while (*end != '\0' && *end != '"' && *end != '\n') {
            ++end;
        }
        if (*end != '"') {
            break;
        }
        state.cursor = const_cast<char*>(end + 1);
        const size_t length = static_cast<size_t>(end - start);
        if (length > RIG_NAME_MAX) {
            continue;
        }
        char name[RIG_NAME_SIZE];
        std::memcpy(name, start, length);
        name[length] = '\0';
        const char* const extension = path_get_extension(name);
        if (std::strcmp(extension, ".rig") != 0) {
            continue;
        }
        // The platform's extension is longer than "rig": the new name is
        // built bounded and refused when it does not fit.
        char* const copy = static_cast<char*>(string_allocator->alloc(RIG_NAME_SIZE, 1));
        if (copy == nullptr) {
            break;
        }
        const int stem = static_cast<int>(extension - name + 1);
        const int written = std::snprintf(copy, RIG_NAME_SIZE, "%.*s%s", stem, name, k_rig_extensions[platform]);
        if (written < 0 || written >= static_cast<int>(RIG_NAME_SIZE)) {
            continue;
        }
        if (string_hash_table_add(list, copy, 1) != nullptr) {
            ++added;
        }
    }
    parse_close(&state);
    return added;
}

void preload_progress_start(preload_progress* progress, bool load)
{
    progress->loaded = load;
    progress->left = progress->polls;
    progress->changing = true;
}

bool preload_progress_poll(preload_progress* progress, bool loaded)
{
    if (progress->changing) {
        if (progress->left > 0) {
            --progress->left;
            return false;
        }
        progress->changing = false;
    }
    return progress->loaded == loaded;
}
