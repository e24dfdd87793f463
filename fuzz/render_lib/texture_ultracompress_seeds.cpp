// Encodes images of every kind on both paths with the codec itself: the
// seed corpus of the texture codec's fuzz target.
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib/rl_texture_ultracompress.h"
#include "render_lib/texture_ultracompress_fuzz.h"

namespace {

// Smoothly varying bytes, with the endpoint pairs of blocks apart.
std::vector<uint8_t> seed_input(uint64_t bytes)
{
    std::vector<uint8_t> data(bytes);
    for (uint64_t i = 0; i < bytes; ++i) {
        data[i] = static_cast<uint8_t>((i % 16) * 13 + (i / 256));
    }
    return data;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    std::vector<uint8_t> block(40u << 20);
    mempool scratch("seed scratch");
    scratch.init(block.data(), block.size(), "seed scratch", 16, 0);
    rl_texture_ultracompress codec;
    rl_texture_ultracompress_set_context(&codec, &codec, &scratch);
    bool ok = true;
    // Side bytes: 4 x (b + 1) pixels. 31 x 31 -> 128 x 128 (lossless),
    // 63 x 31 -> 256 x 128 (JPEG), 1 x 0 -> 8 x 4, 3 x 255 -> 16 x 1024
    // (the last lossless size).
    const uint8_t sides[][2] = {{31, 31}, {63, 31}, {1, 0}, {3, 255}};
    for (uint8_t kind = 0; kind < 4; ++kind) {
        for (const auto& side : sides) {
            const int32_t w = 4 * (side[0] + 1);
            const int32_t h = 4 * (side[1] + 1);
            const std::vector<uint8_t> input = seed_input(rl_texture_ultracompress_data_size(kind, w, h));
            std::vector<uint8_t> out(input.size() * 2 + 4096);
            const uint32_t bytes =
                rl_texture_ultracompress_encode(&codec, out.data(), uint32_t(out.size()), input.data(), kind, w, h);
            ok &= bytes != 0;
            out.resize(bytes);
            out.insert(out.begin(), {kind, side[0], side[1], 0x5A});
            ok &= write_seed(*folder,
                             "kind" + std::to_string(kind) + "_" + std::to_string(w) + "x" + std::to_string(h) + ".bin",
                             out);
        }
    }
    return ok ? 0 : 1;
}
