#include "game/gamewide/packfile_table.h"

#include <cstdio>

#include "game/gamewide/game_state.h"
#include "game/level/memory_locks.h"
#include "lib/audio/audiolib_memory_packfile.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/virtual_mempool.h"

namespace {

const packfile_table_entry g_packfile_entries[PACKFILE_TABLE_COUNT] = {
    {4, nullptr, "voices"},
    {9, nullptr, "startup"},
    {9, nullptr, "shaders"},
    {10, nullptr, "misc_tables"},
    {10, nullptr, "misc"},
    {10, nullptr, "interface_startup"},
    {4, nullptr, "decals"},
    {0, nullptr, "preload_effects"},
    {4, nullptr, "effects"},
    {0, nullptr, "preload_rigs"},
    {0, nullptr, "preload_items"},
    {4, nullptr, "items"},
    {0, nullptr, "player_morph"},
    {0, nullptr, "preload_anim"},
    {4, nullptr, "vehicles_preload"},
    {4, nullptr, "vehicles"},
    {4, nullptr, "sound_turbo"},
    {0, nullptr, "soundboot"},
    {4, nullptr, "skybox"},
    {10, nullptr, "interface"},
    {4, nullptr, "cutscene_sounds"},
    {4, nullptr, "customize_item"},
    {12, nullptr, "cutscenes"},
    {4, nullptr, "customize_player"},
    {12, nullptr, "cutscene_tables"},
    {0, nullptr, "da_tables"},
    {8, nullptr, "kmz_city_missions"},
    {0, nullptr, "kmz_city"},
    {4, nullptr, "sounds_common"},
    {4, nullptr, "characters"},
    {0, nullptr, "high_mips_0"},
    {0, nullptr, "high_mips_1"},
    {4, nullptr, "sounds"},
    {26, nullptr, "patch_uncompressed"},
    {18, nullptr, "patch_compressed"},
    {4, nullptr, "occlusions"},
    {0, nullptr, "cubemaps_0"},
    {0, nullptr, "cubemaps_1"},
    {4, nullptr, "characters_high"},
};

// Patch archives replace files of the shipped ones; this program never runs
// in patch mode, so they are never mounted.
constexpr bool PATCH_MODE = false;

constexpr const char* PUSH_POOL_NAME = "safe_packfile_push_memmapped_packfile pool";

struct pushed {
    virtual_mempool* pool;
    // False when the archive was on the temporary stack already: the push
    // then mounted nothing, and its pop must unmount nothing either.
    bool mounted;
};

pushed g_pushed[PACKFILE_TABLE_PUSH_MAX];
int32_t g_push_depth = 0;
pregame_pool* g_soundboot_pool = nullptr;

bool mount_group(uint8_t group_bit)
{
    for (const packfile_table_entry& entry : g_packfile_entries) {
        if ((entry.flags & group_bit) == 0) {
            continue;
        }
        if ((entry.flags & PACKFILE_TABLE_PATCH) != 0 && !PATCH_MODE) {
            continue;
        }
        char path[PACKFILE_TABLE_PATH_SIZE];
        if (!packfile_table_file_name(path, entry.name)) {
            game_request_quit();
            return false;
        }
        const bool mark = (entry.flags & PACKFILE_TABLE_MARK) != 0;
        cfile_query_size(path);  // re-reads the size and time from the disk
        if (!packfile_mount(path, entry.pool, nullptr, mark)) {
            // Nothing can run without it: stop the start-up at its next
            // quit check.
            game_request_quit();
            return false;
        }
    }
    return true;
}

void pop_one()
{
    if (g_push_depth == 0) {
        return;
    }
    pushed& top = g_pushed[g_push_depth - 1];
    if (top.mounted) {
        packfile_unmount_top();
    }
    if (top.pool) {
        common_page_pool()->pool_manager_release_pool(top.pool);
    }
    top = pushed{};
    --g_push_depth;
}

}  // namespace

const packfile_table_entry* packfile_table_entries()
{
    return g_packfile_entries;
}

bool packfile_table_file_name(char (&out)[PACKFILE_TABLE_PATH_SIZE], const char* name)
{
    out[0] = '\0';
    if (!name || !cfile_is_content_name(name)) {
        return false;
    }
    const int written = std::snprintf(out, sizeof(out), "%s%s%s%s", "cache\\", name, ".qpf", "_pc");
    if (written < 0 || static_cast<size_t>(written) >= sizeof(out)) {
        out[0] = '\0';
        return false;
    }
    return true;
}

bool packfile_table_mount_startup()
{
    return mount_group(PACKFILE_TABLE_STARTUP);
}

bool packfile_table_mount_boot()
{
    return mount_group(PACKFILE_TABLE_BOOT);
}

bool packfile_table_mount_gameplay()
{
    if (!mount_group(PACKFILE_TABLE_GAMEPLAY)) {
        return false;
    }
    // The boot sound bank, when there is one: a missing archive is no error.
    char path[PACKFILE_TABLE_PATH_SIZE];
    if (!g_soundboot_pool && packfile_table_file_name(path, "soundboot") && cfile_exists(path)) {
        g_soundboot_pool = pregame_memory_lock(SOUNDBOOT_POOL_SIZE, 0, "soundboot");
        if (g_soundboot_pool && !audiolib_memory_packfile_register(path, g_soundboot_pool)) {
            pregame_memory_unlock(g_soundboot_pool);
            g_soundboot_pool = nullptr;
        }
    }
    return true;
}

bool packfile_table_mark_flag(const char* name)
{
    if (!name) {
        return false;
    }
    for (const packfile_table_entry& entry : g_packfile_entries) {
        if (string_equal_nocase(entry.name, name)) {
            return (entry.flags & PACKFILE_TABLE_MARK) != 0;
        }
    }
    return false;
}

bool packfile_table_mount_named(const char* name, void*, bool temporary, void*, v_allocator* pool)
{
    char path[PACKFILE_TABLE_PATH_SIZE];
    if (!packfile_table_file_name(path, name)) {
        return false;
    }
    const bool mark = packfile_table_mark_flag(name);
    if (temporary) {
        return packfile_mount_file(path, pool, nullptr, mark);
    }
    return packfile_mount(path, pool, nullptr, mark);
}

bool packfile_table_push(const char* name)
{
    if (g_push_depth >= PACKFILE_TABLE_PUSH_MAX) {
        return false;
    }
    char path[PACKFILE_TABLE_PATH_SIZE];
    if (!packfile_table_file_name(path, name)) {
        return false;
    }
    uint64_t size = 0;
    if (!cfile_find_size(&size, path)) {
        return false;
    }
    virtual_mempool* pool = common_page_pool()->pool_manager_get_pool(PUSH_POOL_NAME, size);
    if (!pool) {
        return false;
    }
    if (!pool->is_ready()) {
        // Larger than the manager can lend.
        common_page_pool()->pool_manager_release_pool(pool);
        return false;
    }
    const uint32_t depth_before = packfile_temporary_depth();
    if (!packfile_mount_file(path, pool, nullptr, packfile_table_mark_flag(name))) {
        common_page_pool()->pool_manager_release_pool(pool);
        return false;
    }
    const bool mounted = packfile_temporary_depth() > depth_before;
    if (!mounted) {
        // Already on the temporary stack: its data lives in another pool.
        common_page_pool()->pool_manager_release_pool(pool);
        pool = nullptr;
    }
    g_pushed[g_push_depth++] = {pool, mounted};
    return true;
}

void packfile_table_pop()
{
    pop_one();
}

void packfile_table_pop_final()
{
    pop_one();
    if (g_soundboot_pool) {
        audiolib_memory_packfile_release();
        pregame_memory_unlock(g_soundboot_pool);
        g_soundboot_pool = nullptr;
    }
}

int32_t packfile_table_push_depth()
{
    return g_push_depth;
}

bool packfile_table_exists(const char* name)
{
    char path[PACKFILE_TABLE_PATH_SIZE];
    return packfile_table_file_name(path, name) && cfile_exists(path);
}

bool packfile_table_open(const char* name, v_allocator* allocator, packfile_record** out)
{
    char path[PACKFILE_TABLE_PATH_SIZE];
    if (!packfile_table_file_name(path, name)) {
        return false;
    }
    return packfile_mount_to_allocator(path, allocator, out, packfile_table_mark_flag(name));
}

void packfile_table_unmount_temporary()
{
    packfile_unmount_all_temporary();
}

bool packfile_table_soundboot_held()
{
    return g_soundboot_pool != nullptr;
}
