#include "lib/render_lib_pc/rl_generic_shader_library.h"

#include <cstring>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/strings/string_hash_table.h"
#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_trace.h"
#include "lib/render_lib_pc/rl_shader_file.h"

namespace {

rl_live_counter g_libraries;

constexpr const char* k_extension = "fxo_pc_dx11";
constexpr int32_t k_max_names = 8192;
constexpr int64_t k_name_text_bytes = 0x54000;
constexpr uint64_t k_block_alignment = 16;

// Every ".fxo_pc_dx11" name of the search paths, at most 8,192 of them
// (skipped ones count too), each read whole and handed to the loader.
void load_enumerated(string_hash_table* seen)
{
    cfile_find_iterator it;
    char path[256];
    for (int32_t names = 0; names < k_max_names && cfile_find_next_extension(&it, path, sizeof path, k_extension, seen);
         ++names) {
        char file_name[256];
        if (std::strstr(path, "dbg.") != nullptr || !path_get_filename(file_name, sizeof file_name, path)) {
            continue;
        }
        uint64_t size = 0;
        uint8_t* const data = rl_shader_read_file(file_name, &size);
        if (data != nullptr) {
            rl_shader_library_file_load(file_name, data, size);
            heap_free_locked(data);
        }
    }
}

}  // namespace

void rl_generic_shader_library::release()
{
    g_libraries.count_out();
    rl_destroy_and_free(this);
}

bool rl_generic_shader_library::init()
{
    return rl_shader_library::init();
}

rl_generic_shader_library* rl_generic_shader_library_create()
{
    rl_generic_shader_library* const library = rl_singleton_create<rl_generic_shader_library>(8);
    if (library != nullptr) {
        g_libraries.count_in();
    }
    return library;
}

bool rl_shader_library_load_files()
{
    rl_trace_call("rl_shader_library_load_files");
    // A table of the names seen, so that the first search path holding a
    // name wins; in a block of its own, freed at the end.
    const uint64_t table_bytes = string_hash_table_memory_needed(k_max_names, k_name_text_bytes);
    void* const block = heap_alloc_locked(table_bytes, k_block_alignment);
    if (block == nullptr) {
        return true;
    }
    {
        mempool pool("shader names");
        pool.init(block, table_bytes, "shader names", k_block_alignment, 0);
        string_hash_table seen("shader names");
        if (string_hash_table_init(&seen, k_max_names, &pool, k_name_text_bytes)) {
            load_enumerated(&seen);
        }
        pool.release_all();
    }
    heap_free_locked(block);
    return true;
}
