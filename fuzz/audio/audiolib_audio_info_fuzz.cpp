// Arbitrary bytes as the base audio info file (creating the stop-event
// table) and as a content package's file merged into it; lookups of every
// id read must stay inside the table.
#include <cstdint>
#include <vector>

#include "audiolib_fuzz_start.h"
#include "lib/audio/audiolib_settings.h"
#include "lib/jolib/util/memory/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    v_mempool_base* memory = fuzz_audiolib_start();
    if (memory == nullptr) {
        return 0;
    }
    const uint64_t mark = memory->set_mark();
    const std::vector<uint8_t> copy(data, data + size);
    audiolib_audio_info_merge(copy.data(), copy.size(), false, true);
    audiolib_audio_info_merge(copy.data(), copy.size(), true, false);
    for (size_t at = 16; at + 4 <= copy.size() && at < 16 + 64; at += 4) {
        audiolib_stop_event_of(get_le32(copy.data() + at));
    }
    if (audiolib_audio_info_active() && audiolib_audio_info_capacity() > 65535) {
        __builtin_trap();
    }
    audiolib_audio_info_forget();
    memory->release_to(mark);
    return 0;
}
