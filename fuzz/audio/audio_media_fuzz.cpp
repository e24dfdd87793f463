// A media blob from arbitrary bytes, played two ways on a scratch engine:
// inside a bank (the bank reader checks it, the mixer plays it from
// memory) and as a streamed file (the head read at position 0, then the
// data and, for Opus, the packet walk while it plays). Either way it must be
// refused or played without reading out of bounds, and the stream's file
// must close again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio_fuzz_banks.h"
#include "audiobank/audiobank_write.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_table_io.h"

namespace {

constexpr AkBankID k_memory_bank = 0x7001;
constexpr AkBankID k_stream_bank = 0x7002;
constexpr AkUniqueID k_memory_event = 0x7101;
constexpr AkUniqueID k_stream_event = 0x7102;
constexpr AkFileID k_stream_file = 0x7201;

AKRESULT load(audio_table_io& io, AkBankID id, const std::vector<uint8_t>& bytes)
{
    io.add(id, bytes);
    return audio_fuzz::load_bank(id);
}

// A bank of one looping sound on `media` (in the bank, or streamed).
audiobank one_sound(AkBankID id, AkUniqueID event, bool streamed, std::vector<uint8_t> blob)
{
    audiobank b;
    b.id = id;
    audiobank_node sound;
    sound.id = event + 0x100;
    sound.media = k_stream_file;
    sound.loop_count = 2;
    b.nodes = {sound};
    b.events.push_back({event, "e", {{audio_bank::action_kind::play, sound.id}}});
    if (streamed) {
        b.streams = {k_stream_file};
    } else {
        b.media.push_back({k_stream_file, "m", std::move(blob)});
    }
    return b;
}

audio_table_io* scratch_engine()
{
    static audio_table_io* io = [] {
        auto* t = new audio_table_io();
        audio_table_io_start_offline(*t);
        std::atexit(audio_table_io_stop);
        AK::SoundEngine::RegisterGameObj(1, "1");
        load(*t, k_stream_bank, audiobank_write(one_sound(k_stream_bank, k_stream_event, true, {})));
        t->set_manual(true);
        return t;
    }();
    return io;
}

void play(audio_table_io& io, AkUniqueID event)
{
    AK::SoundEngine::PostEvent(event, 1, AK_EndOfEvent | AK_Duration, nullptr, nullptr);
    float block[2 * 256];
    for (int i = 0; i < 24; ++i) {
        AK::SoundEngine::RenderAudio();
        audio_offline_render(256, block);
        io.advance_ms(256.0 / 48.0);
        audio_deliver_notices();
    }
    AK::SoundEngine::StopAll();
    for (int i = 0; i < 4; ++i) {
        AK::SoundEngine::RenderAudio();
        audio_offline_render(256, block);
        io.advance_ms(256.0 / 48.0);
    }
    audio_deliver_notices();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    audio_table_io* io = scratch_engine();
    const std::vector<uint8_t> blob(data, data + size);
    io->add(k_stream_file, blob);
    play(*io, k_stream_event);
    if (io->open_files() != 0) {  // the stream closed once its transfers completed
        __builtin_trap();
    }
    io->set_manual(false);
    if (load(*io, k_memory_bank, audiobank_write(one_sound(k_memory_bank, k_memory_event, false, blob))) ==
        AK_Success) {
        io->set_manual(true);
        play(*io, k_memory_event);
        io->set_manual(false);
        audio_fuzz::unload_bank(k_memory_bank);
    }
    io->set_manual(true);
    return 0;
}
