// Fuzz target: a compressed block stream is read into destinations whose
// sizes come from the input's first bytes (a size of 0xFF... marks a skipped
// destination), from memory and from a file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "content_write/packfile_write.h"
#include "lib/jolib/cfile/cfile.h"

namespace {

std::filesystem::path g_file;

void set_up()
{
    cfile_init(nullptr, nullptr);
    cfile_clear_search_paths();
    cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false);
    g_file = std::filesystem::temp_directory_path() / ("skyline_lz4_fuzz_" + std::to_string(std::random_device{}()));
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove(g_file, ignored);
    });
}

void read(cfile_handle* h, const uint16_t* raw_sizes)
{
    if (!h) {
        return;
    }
    std::vector<uint8_t> storage[3];
    void* dst[3];
    uint64_t sizes[3];
    for (int i = 0; i < 3; ++i) {
        // Sizes up to 64 KiB x 16; the top value skips the destination.
        sizes[i] = static_cast<uint64_t>(raw_sizes[i]) * 16;
        storage[i].resize(sizes[i]);
        dst[i] = raw_sizes[i] == 0xFFFF ? nullptr : storage[i].data();
    }
    cfile_read_scatter(dst, h, sizes, 3);
    cfile_close(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = (set_up(), true);
    (void)ready;
    if (size < 6) {
        return 0;
    }
    uint16_t sizes[3];
    std::memcpy(sizes, data, 6);
    std::vector<uint8_t> stream(data + 6, data + size);
    read(cfile_open_memory(stream.data(), stream.size(), "rb"), sizes);
    if (write_file(g_file.string(), stream)) {
        read(cfile_open(g_file.c_str(), "rb"), sizes);
    }
    return 0;
}
