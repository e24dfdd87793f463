// A media file from arbitrary bytes imported into the table stream device:
// lookup entries outside the file, unaligned blocks, N past the end and side
// blocks past their block must be refused, whatever is accepted lies inside.
#include <cstdint>
#include <string>
#include <vector>

#include "audiobank/audiobank_files.h"
#include "platform/audio/audio_table_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static audio_table_io io;
    const std::vector<uint8_t> file(data, data + size);
    std::string error;
    std::vector<audiobank_media_file_view> entries;
    const bool ok = audiobank_read_media_file(file.data(), file.size(), entries, error);
    if (ok != audiobank_import_media_file(io, file, error)) {
        __builtin_trap();
    }
    for (const audiobank_media_file_view& e : entries) {
        if (uint64_t{e.block_offset} + e.side_size + e.data_size > size || e.block_offset % 2048 != 0) {
            __builtin_trap();
        }
    }
    return 0;
}
