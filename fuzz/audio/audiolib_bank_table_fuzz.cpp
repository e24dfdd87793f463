// Arbitrary text as "audio_banks.xtbl" read through the table API into the
// soundbank table, then every added bank removed again as a content
// package's would be.
#include <cstdint>

#include "audiolib_fuzz_start.h"
#include "fuzz_content_dir.h"
#include "lib/audio/audiolib_soundbank.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/memory/virtual_mempool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path& folder = fuzz_content_folder("skyline_audiolib_bank_table_fuzz");
    xml_table_set_pool_manager(common_page_pool());
    v_mempool_base* memory = fuzz_audiolib_start();
    if (memory == nullptr) {
        return 0;
    }
    fuzz_write_file(folder / "dlc1_audio_banks.xtbl", data, size);
    const uint64_t mark = memory->set_mark();
    audio_banks_load(1);
    if (audiolib_soundbank_count() > AUDIOLIB_MAX_SOUNDBANKS) {
        __builtin_trap();
    }
    audiolib_soundbank_remove_dlc();
    memory->release_to(mark);
    return 0;
}
