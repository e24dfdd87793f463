// Arbitrary bytes as a versioned-header file: parsed in memory (names walked,
// data located) and read from disk through the file layer with both probe
// sizes.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fuzz_content_dir.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/v_file_header_read.h"
#include "lib/jolib/util/file_header/v_file_header.h"
#include "lib/jolib/util/memory/mempool.h"

namespace {

size_t walk(const v_file_header* h, size_t limit)
{
    size_t bytes = 0;
    for (const char* n = v_file_header_first_name(h); n != nullptr; n = v_file_header_next_name(h, n)) {
        bytes += std::strlen(n);
        if (bytes > limit) {
            break;
        }
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    uint64_t offset = 0;
    if (const v_file_header* h = v_file_header_parse(copy.data(), &offset, false, copy.size())) {
        walk(h, size);
        volatile uint8_t sink = offset < copy.size() ? *v_file_header_data(h) : 0;
        (void)sink;
    }

    fuzz_write_file(fuzz_content_folder("skyline_file_header_fuzz") / "input.vf", data, size);
    static fixed_mempool<256 * 1024> pool("fuzz scratch", 16);
    for (const bool small : {false, true}) {
        pool.release_all();
        uint64_t data_size = 0;
        if (const v_file_header* h = v_file_header_read("input.vf", &pool, false, 4096, small, &data_size)) {
            walk(h, size);
            const uint8_t* d = v_file_header_data(h);
            volatile uint8_t sink = data_size != 0 ? d[data_size - 1] : 0;
            (void)sink;
        }
    }
    return 0;
}
