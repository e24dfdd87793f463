#include "lib/render_lib_pc/rl_generic_shader_library.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/strings/string_hash_table.h"
#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib_pc/rl_shader_file.h"
#include "platform/os/os.h"

namespace {

rl_live_counter g_libraries;

constexpr const char* k_extension = "fxo_pc_dx11";
constexpr int32_t k_max_names = 8192;
constexpr int64_t k_name_text_bytes = 0x54000;
constexpr uint64_t k_block_alignment = 16;

bool skipped_name(const char* name)
{
    return std::strstr(name, "dbg.") != nullptr;
}

// Every ".fxo_pc_dx11" name of the search paths, each read whole and handed
// to the loader; the enumerated names (skipped ones too) are counted.
void load_enumerated(string_hash_table* seen, int32_t* names)
{
    cfile_find_iterator it;
    char path[256];
    while (*names < k_max_names && cfile_find_next_extension(&it, path, sizeof path, k_extension, seen)) {
        ++*names;
        char file_name[256];
        if (skipped_name(path) || !path_get_filename(file_name, sizeof file_name, path)) {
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

struct folder_walk {
    string_hash_table* seen;
    int32_t* names;
    std::vector<std::string> files;
};

// Collects the technique files of the shader folder not seen on an earlier
// path; the enumerated names (skipped ones too) are counted.
bool collect_folder_entry(void* context, const char* name)
{
    folder_walk* const walk = static_cast<folder_walk*>(context);
    const char* const extension = path_get_extension(name);
    if (extension == nullptr || !string_equal_nocase(extension[0] == '.' ? extension + 1 : extension, k_extension) ||
        string_hash_table_find_value(walk->seen, name) >= 0) {
        return true;
    }
    if (*walk->names >= k_max_names || string_hash_table_add(walk->seen, name, 0) == nullptr) {
        return false;
    }
    ++*walk->names;
    if (!skipped_name(name)) {
        walk->files.emplace_back(name);
    }
    return true;
}

// Loads the folder's files in name order (this user's regular files only).
void load_folder(const char* folder, string_hash_table* seen, int32_t* names)
{
    folder_walk walk = {seen, names, {}};
    os_folder_list(folder, collect_folder_entry, &walk);
    std::sort(walk.files.begin(), walk.files.end());
    for (const std::string& name : walk.files) {
        const std::string path = std::string(folder) + "/" + name;
        const int64_t size = os_file_owned_size(path.c_str());
        auto* const data =
            size >= 0 ? static_cast<uint8_t*>(heap_alloc_locked(uint64_t(size) + 1, k_block_alignment)) : nullptr;
        if (data != nullptr && os_file_read_owned(path.c_str(), data, uint64_t(size)) == size) {
            rl_shader_library_file_load(name.c_str(), data, uint64_t(size));
        }
        heap_free_locked(data);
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
    call_trace_append("rl_shader_library_load_files");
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
            int32_t names = 0;
            load_enumerated(&seen, &names);
            const char* const folder = rl_get_settings().shader_folder;
            if (folder != nullptr && folder[0] != '\0') {
                load_folder(folder, &seen, &names);
            }
        }
        pool.release_all();
    }
    heap_free_locked(block);
    return true;
}
