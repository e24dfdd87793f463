// Fuzz target: an archive image is mounted (pushed temporarily, and loaded
// into memory), every entry found is read whole and in part, and the archive
// is popped again. Nothing may crash and the pools must come back empty.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "content_write/packfile_write.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/util/memory/mempool.h"

namespace {

std::filesystem::path g_dir;

void set_up()
{
    packfile_settings s;
    s.registry_capacity = 4096;
    s.permanent_count = 4;
    s.pool_size = 1 << 20;
    s.temporary_count = 4;
    s.temp_pool_size = 1 << 20;
    cfile_init(nullptr, &s);
    cfile_clear_search_paths();
    cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false);
    cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_MEMORY, false);
    cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_DISK, true);
    g_dir = std::filesystem::temp_directory_path() / ("skyline_qpf_fuzz_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(g_dir);
    cfile_set_content_root(g_dir.c_str());
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(g_dir, ignored);
    });
}

void read_entries(int32_t path_id)
{
    cfile_find_iterator it;
    char name[80];
    std::vector<uint8_t> buffer;
    int n = 0;
    while (n++ < 64 && cfile_find_next(&it, name, sizeof(name), "*")) {
        cfile_handle* h = cfile_open(name, "rb", 0, 0, path_id);
        if (!h) {
            continue;
        }
        const uint64_t length = cfile_length(h);
        if (length <= (4u << 20)) {
            buffer.resize(length + 1);
            cfile_read(buffer.data(), 7, h);
            cfile_read(buffer.data(), length, h);
        }
        cfile_close(h);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = (set_up(), true);
    (void)ready;
    const std::vector<uint8_t> image(data, data + size);
    if (!write_file((g_dir / "f.qpf_pc").string(), image)) {
        return 0;
    }
    if (packfile_mount_file("f.qpf_pc")) {
        read_entries(CFILE_PATH_DISK);
        packfile_unmount_top();
    }
    static std::vector<uint8_t> storage(8 << 20);
    mempool pool(storage.data(), storage.size(), "fuzz data", 16, 0);
    if (packfile_mount_to_allocator("f.qpf_pc", &pool, nullptr)) {
        read_entries(CFILE_PATH_MEMORY);
        packfile_unmount_top();
    }
    packfile_record record;
    packfile_load_condensed("f.qpf_pc", &pool, &record);
    if (packfile_temporary_depth() != 0 || packfile_registered_count() != 0 || packfile_pool_used(true) != 0) {
        std::abort();
    }
    return 0;
}
