#include "game/level/resident_bitmaps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lib/jolib/bmpman/peg.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/stream2/stream2_container.h"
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
    // Asked for every texture of every package: built by hand, not with a
    // formatted print.
    static constexpr char extension[] = ".cvbm_pc";
    static constexpr size_t extension_size = sizeof extension - 1;
    const size_t stem = static_cast<size_t>(path_get_extension(name) - name);
    // "<stem>.cvbm_pc" cut to 63 characters, as a formatted print would.
    const size_t kept = std::min(stem, sizeof key - 1);
    std::memcpy(key, name, kept);
    const size_t tail = std::min(extension_size, sizeof key - 1 - kept);
    std::memcpy(key + kept, extension, tail);
    key[kept + tail] = '\0';
    return true;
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
        // A loaded resident peg is read where it is; one not loaded (yet)
        // from its file.
        if (const peg_file_record* const loaded = peg_file_find(name)) {
            preload_names_add_listing(loaded->header);
            continue;
        }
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

bool resident_bitmaps_filter(stream2_container* container)
{
    const peg_assemble_exclude_table* const names = resident_bitmaps_build();
    if (names->first() == peg_assemble_exclude_table::none) {
        return false;
    }
    if (container == nullptr) {
        return true;
    }
    for (int32_t i = 0; i < container->prim_count; ++i) {
        const stream2_prim* const prim = stream2_container_prim(container, i);
        if (stream2_container_prim_enabled(container, i) && prim != nullptr &&
            (prim->prim_type == RESIDENT_BITMAP_CLASS || prim->prim_type == RESIDENT_BITMAP_PAIR_CLASS) &&
            resident_bitmap_contains(prim->name)) {
            container->prims[i] &= ~uintptr_t{1};
        }
    }
    return true;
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
