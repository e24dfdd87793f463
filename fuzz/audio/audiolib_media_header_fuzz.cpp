// Arbitrary bytes as a bank's media file: the 48-byte header's lookup count
// and the lookup entries after it go into the file lookup table, which only
// keeps entries that lie inside the file.
#include <cstdint>
#include <vector>

#include "audiolib_fuzz_start.h"
#include "lib/audio/audiolib_file_formats.h"
#include "lib/audio/audiolib_soundbank.h"
#include "lib/jolib/util/memory/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (fuzz_audiolib_start() == nullptr || size > 0xFFFFFFFFu) {
        return 0;
    }
    const std::vector<uint8_t> copy(data, data + size);
    uint32_t count = 0;
    if (!audiolib_media_header_count(copy.data(), static_cast<uint32_t>(copy.size()), &count)) {
        return 0;
    }
    using namespace audiolib_files;
    const uint64_t entries_end = k_media_file_entries_offset + uint64_t{count} * k_lookup_entry_size;
    if (entries_end <= copy.size()) {
        audiolib_media_lookups_insert(0x1234, copy.data() + k_media_file_entries_offset, count, copy.size());
        for (uint32_t k = 0; k < count && k < 64; ++k) {
            const uint8_t* e = copy.data() + k_media_file_entries_offset + k * k_lookup_entry_size;
            const v_wwise_gameside_file_lookup_data* found = audiolib_file_lookup_find(get_le32(e + k_lookup_file_id));
            if (found != nullptr && found->whole_bank == 0 &&
                (uint64_t{found->block_sector} + found->side_sectors) * k_sector + found->byte_size > copy.size()) {
                __builtin_trap();
            }
        }
    }
    audiolib_file_lookup_reset();
    return 0;
}
