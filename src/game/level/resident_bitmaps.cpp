#include "game/level/resident_bitmaps.h"

#include <cstdio>

#include "lib/jolib/bmpman/peg.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/memory/virtual_mempool.h"

namespace {

// What a peg description may take while its names are read.
constexpr uint64_t DESCRIPTION_POOL = 1 << 20;

peg_assemble_exclude_table g_names;
uint16_t g_references[8192];
bool g_built = false;

// "<stem>.cvbm_pc", the assembler's key; false when it does not fit.
bool make_key(char (&key)[64], const char* name)
{
    const char* const extension = path_get_extension(name);
    const int stem = static_cast<int>(extension - name);
    const int n = std::snprintf(key, sizeof key, "%.*s.cvbm_pc", stem, name);
    return n > 0 && static_cast<size_t>(n) < sizeof key;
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
            return;
        }
        at = g_names.find(key);
        g_references[at] = 0;
    }
    if (g_references[at] != 0xFFFF) {
        ++g_references[at];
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
    const peg_entry* const entries = peg_entries(peg);
    for (uint32_t i = 0; i < peg->entry_count; ++i) {
        // A group's name is on its first frame.
        if (entries[i].frame_count != 0 && entries[i].name.pointer != nullptr) {
            add_name(entries[i].name.pointer);
        }
    }
}

uint32_t resident_bitmap_references(const char* name)
{
    char key[64];
    if (name == nullptr || !make_key(key, name)) {
        return 0;
    }
    const uint16_t at = resident_bitmaps_build()->find(key);
    return at == peg_assemble_exclude_table::none ? 0 : g_references[at];
}

void resident_bitmaps_reset()
{
    g_names.clear();
    g_built = false;
}
