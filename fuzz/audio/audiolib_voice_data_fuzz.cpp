// Arbitrary bytes as a voice data buffer dispatched to an object playing the
// matching line: the blocks handed on must lie inside the buffer.
#include <cstdint>
#include <vector>

#include "audiolib_fuzz_start.h"
#include "lib/audio/audiolib_playlist.h"
#include "lib/audio/audiolib_sound_object.h"
#include "lib/jolib/util/memory/bytes.h"
#include "platform/os/os.h"

namespace {

const uint8_t* g_begin = nullptr;
const uint8_t* g_end = nullptr;

void check_blocks(const audiolib_voice_data* data)
{
    if ((data->block_a != nullptr && (data->block_a < g_begin || data->block_a + data->count_a > g_end)) ||
        (data->block_b != nullptr && (data->block_b < g_begin || data->block_b + data->count_b > g_end))) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (fuzz_audiolib_start() == nullptr || size > 16384) {
        return 0;
    }
    static const uint32_t object = [] {
        const uint32_t id = audiolib_sound_object_create(nullptr, 0);
        audiolib_set_voice_data_callback(id, check_blocks, nullptr);
        return id;
    }();
    const std::vector<uint8_t> copy(data, data + size);
    // The object plays the buffer's own line and event, so that a
    // well-formed header reaches the callback.
    uint32_t playing = 0;
    if (size >= 16) {
        os_critical_section_scope scope(audiolib_lock());
        audiolib_object_find(object)->voice_line_ids[0] = get_le32(copy.data() + 8);
        audiolib_post_event(object, get_le32(copy.data() + 12), &playing, 100000);
    }
    g_begin = copy.data();
    g_end = copy.data() + copy.size();
    audiolib_dispatch_voice_data(copy.data(), static_cast<uint32_t>(copy.size()));
    if (playing != 0) {
        audiolib_stop_playing(&playing);
        audiolib_main_pass();
        audiolib_main_pass();
    }
    return 0;
}
