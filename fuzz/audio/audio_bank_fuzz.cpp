// Loads arbitrary bytes as a sound bank through LoadBank on a scratch
// engine; when it is accepted, posts its events, mixes a few blocks and
// unloads it. The reader must refuse anything that would read out of
// bounds, loop for ever or feed the mixer what it cannot use.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio_fuzz_banks.h"
#include "audiobank/audiobank_text.h"
#include "audiobank/audiobank_write.h"
#include "lib/jolib/util/memory/bytes.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_table_io.h"

namespace {

audio_table_io* scratch_engine()
{
    static audio_table_io* io = [] {
        auto* t = new audio_table_io();
        audio_table_io_start_offline(*t);
        std::atexit(audio_table_io_stop);
        AK::SoundEngine::RegisterGameObj(1, "1");
        std::vector<audiobank_output> banks;
        std::string error;
        if (audiobank_from_path(SKYLINE_AUDIO_DATA "/init.txt", banks, error)) {
            const AkBankID id = AK::SoundEngine::GetIDFromString("Init");
            t->add(id, banks[0].bytes);
            audio_fuzz::load_bank(id);
        }
        return t;
    }();
    return io;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    audio_table_io* io = scratch_engine();
    std::vector<uint8_t> bytes(data, data + size);
    const AkBankID id = size >= 12 ? get_le32(data + 8) : 0;
    if (id == AK::SoundEngine::GetIDFromString("Init")) {
        return 0;  // the scratch engine's own Init bank stays
    }
    io->add(id, bytes);
    if (audio_fuzz::load_bank(id) != AK_Success) {
        return 0;
    }
    uint32_t offset = 0;
    uint32_t chunk = 0;
    if (audiobank_find_chunk(bytes, audio_bank::make_tag('E', 'V', 'N', 'T'), &offset, &chunk)) {
        const uint32_t events = get_le32(&bytes[offset]);
        for (uint32_t i = 0; i < events && i < 16; ++i) {
            AK::SoundEngine::PostEvent(get_le32(&bytes[offset + 8 + i * audio_bank::k_event_record]), 1,
                                       AK_EndOfEvent | AK_Marker | AK_Duration, nullptr, nullptr);
        }
    }
    AK::SoundEngine::RenderAudio();
    float block[2 * 1024];
    audio_offline_render(1024, block);
    audio_deliver_notices();
    if (audio_fuzz::unload_bank(id) != AK_Success) {
        __builtin_trap();
    }
    return 0;
}
