// Writes compressed streams with destination sizes in front: the seed
// corpus of the compressed scatter fuzz target.
#include <cstring>
#include <optional>
#include <vector>

#include "content_write/compress_write.h"
#include "fuzz_seeds.h"

namespace {

// Three parts, each compressed on its own, with their sizes / 16 in front.
std::vector<uint8_t> seed(const uint16_t (&sixteenths)[3], bool random)
{
    std::vector<std::vector<uint8_t>> parts;
    uint32_t state = 1;
    for (uint16_t s : sixteenths) {
        std::vector<uint8_t> p(static_cast<size_t>(s) * 16);
        for (size_t i = 0; i < p.size(); ++i) {
            state = state * 1103515245u + 12345u;
            p[i] = random ? static_cast<uint8_t>(state >> 24) : static_cast<uint8_t>(i / 32);
        }
        parts.push_back(p);
    }
    std::vector<uint8_t> out(6);
    std::memcpy(out.data(), sixteenths, 6);
    compress_stream_write_parts(parts, &out);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    bool ok = write_seed(*folder, "three.bin", seed({64, 0, 200}, false));
    ok &= write_seed(*folder, "random.bin", seed({100, 3, 1}, true));
    ok &= write_seed(*folder, "one.bin", seed({1, 0, 0}, false));
    return ok ? 0 : 1;
}
