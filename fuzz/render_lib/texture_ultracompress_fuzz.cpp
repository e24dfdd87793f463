// Decodes arbitrary bytes as texture data from a peer. Beyond staying inside
// the data and the output, a refused stream leaves the output as it was and
// the scratch allocator back at its mark.
#include "render_lib/texture_ultracompress_fuzz.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib/rl_texture_ultracompress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> block(40u << 20);
    static mempool scratch("fuzz scratch");
    static rl_texture_ultracompress codec;
    static const bool ready = [] {
        scratch.init(block.data(), block.size(), "fuzz scratch", 16, 0);
        rl_texture_ultracompress_set_context(&codec, &codec, &scratch);
        return true;
    }();
    if (!ready || size < TEXTURE_ULTRACOMPRESS_FUZZ_PREFIX) {
        return 0;
    }
    const int32_t kind = data[0] % 5;  // 4 is refused
    const int32_t width = texture_ultracompress_fuzz_side(data[1]);
    const int32_t height = texture_ultracompress_fuzz_side(data[2]);
    const uint8_t fill = data[3];
    const uint64_t bytes = rl_texture_ultracompress_data_size(kind, width, height);
    std::vector<uint8_t> output(bytes != 0 ? bytes : 16, fill);
    const std::vector<uint8_t> stream(data + TEXTURE_ULTRACOMPRESS_FUZZ_PREFIX, data + size);
    const bool ok = rl_texture_ultracompress_decode(&codec, output.data(), kind, width, height, stream.data(),
                                                    static_cast<uint32_t>(stream.size()));
    if (scratch.used_bytes() != 0) {
        std::abort();
    }
    if (!ok) {
        for (const uint8_t b : output) {
            if (b != fill) {
                std::abort();
            }
        }
    }
    return 0;
}
