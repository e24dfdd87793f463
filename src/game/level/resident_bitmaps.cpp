#include "game/level/resident_bitmaps.h"

#include <cstdio>

#include "lib/jolib/bmpman/peg.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/memory/virtual_mempool.h"

namespace {

// What a peg description may take while its names are read.
constexpr uint64_t DESCRIPTION_POOL = 1 << 20;

peg_assemble_exclude_table g_names;
uint8_t g_references[RESIDENT_BITMAP_SLOTS];
bool g_built = false;

// "<stem>.cvbm_pc", the assembler's key, cut to 63 characters (two long
// names that share those share an entry).
bool make_key(char (&key)[64], const char* name)
{
    if (name == nullptr) {
        return false;
    }
    const char* const extension = path_get_extension(name);
    const int stem = static_cast<int>(extension - name);
    return std::snprintf(key, sizeof key, "%.*s.cvbm_pc", stem, name) > 0;
}

void add_name(const char* name)
{
    char key[64];
    if (!make_key(key, name)) {
        return;
    }
    uint16_t at = g_names.find(key);
    if (at == peg_assemble_exclude_table::none) {
        if (!g_names.add(key)) {
            return;  // full
        }
        at = g_names.find(key);
        g_references[at] = 0;
    }
    // A count that reached the top stays there: wrapping to 0 would let a
    // later release remove a name still in use.
    if (g_references[at] != RESIDENT_BITMAP_COUNT_MAX) {
        ++g_references[at];
    }
}

template <typename name_fn>
void for_each_bitmap(const peg_header* peg, name_fn&& fn)
{
    const peg_entry* const entries = peg_entries(peg);
    for (uint32_t i = 0; i < peg->entry_count; ++i) {
        // A group's name is on its first frame.
        if (entries[i].frame_count != 0 && entries[i].name.pointer != nullptr) {
            fn(entries[i].name.pointer);
        }
    }
}

}  // namespace

const peg_assemble_exclude_table* resident_bitmaps_build()
{
    if (g_built) {
        return &g_names;
    }
    g_built = true;
    virtual_mempool* const pool = common_page_pool()->pool_manager_get_pool("resident names", DESCRIPTION_POOL);
    for (const char* const name : RESIDENT_PEG_NAMES) {
        char path[64];
        std::snprintf(path, sizeof path, "%s.cpeg_pc", name);
        if (pool == nullptr || !cfile_exists(path)) {
            continue;
        }
        const uint64_t mark = pool->set_mark();
        if (const peg_header* const header = peg_file_load(path, pool)) {
            preload_names_add_listing(header);
        }
        pool->release_to(mark);
    }
    if (pool != nullptr) {
        common_page_pool()->pool_manager_release_pool(pool);
    }
    return &g_names;
}

bool resident_bitmap_contains(const char* name)
{
    char key[64];
    return name != nullptr && make_key(key, name) &&
           resident_bitmaps_build()->find(key) != peg_assemble_exclude_table::none;
}

void preload_names_add_listing(const peg_header* peg)
{
    if (peg == nullptr) {
        return;
    }
    resident_bitmaps_build();
    for_each_bitmap(peg, add_name);
}

void preload_names_add(const char* name)
{
    resident_bitmaps_build();
    add_name(name);
}

uint16_t resident_bitmap_find(const char* name)
{
    char key[64];
    if (!make_key(key, name)) {
        return RESIDENT_BITMAP_NONE;
    }
    const uint16_t at = resident_bitmaps_build()->find(key);
    return at == peg_assemble_exclude_table::none ? RESIDENT_BITMAP_NONE : at;
}

void resident_bitmap_release(const char* name)
{
    const uint16_t at = resident_bitmap_find(name);
    if (at == RESIDENT_BITMAP_NONE || g_references[at] == RESIDENT_BITMAP_COUNT_MAX) {
        return;
    }
    if (g_references[at] <= 1) {
        g_names.remove(g_names.key_buffers[at]);
        g_references[at] = 0;
        return;
    }
    --g_references[at];
}

void resident_peg_release(const peg_header* peg)
{
    if (peg != nullptr) {
        for_each_bitmap(peg, resident_bitmap_release);
    }
}

uint32_t resident_bitmap_references(const char* name)
{
    char key[64];
    if (name == nullptr || !make_key(key, name)) {
        return 0;
    }
    const uint16_t at = resident_bitmaps_build()->find(key);
    return at == peg_assemble_exclude_table::none ? 0u : g_references[at];
}

void resident_bitmaps_reset()
{
    g_names.clear();
    g_built = false;
}
