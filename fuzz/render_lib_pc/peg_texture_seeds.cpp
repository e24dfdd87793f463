// Writes pegs in every format the renderer uploads, plain, mipped and cube,
// with the project's writer: the seed corpus of the peg texture fuzz
// target. The first byte of each seed is the target's own (persistent flag).
#include <optional>
#include <vector>

#include "content_write/peg_write.h"
#include "fuzz_seeds.h"
#include "lib/render_lib_pc/rl_peg_texture.h"

namespace {

peg_frame_desc frame(uint16_t format, uint16_t side, uint8_t mips, uint16_t flags)
{
    const uint64_t faces = (flags & PEG_ENTRY_CUBE) != 0 ? 6 : 1;
    const uint64_t bytes = faces * rl_peg_format_mip_chain_size(format, side, side, mips);
    return {side, side, format, mips, flags, std::vector<uint8_t>(bytes, static_cast<uint8_t>(format))};
}

std::vector<uint8_t> seed(const std::vector<peg_group_desc>& groups, bool persistent = false)
{
    peg_memory memory = peg_memory_header(groups);
    std::vector<uint8_t> bytes = peg_write_memory(memory.header(), true).cpu;
    bytes.insert(bytes.begin(), persistent ? 1 : 0);
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    const uint16_t formats[] = {PEG_FORMAT_BC1,      PEG_FORMAT_BC2,      PEG_FORMAT_BC3,     PEG_FORMAT_B5G6R5,
                                PEG_FORMAT_B5G5R5A1, PEG_FORMAT_B8G8R8A8, PEG_FORMAT_A8,      PEG_FORMAT_BC5,
                                PEG_FORMAT_BC6H_UF,  PEG_FORMAT_BC7,      PEG_FORMAT_R16G16F, PEG_FORMAT_BC3_ALT};
    bool ok = true;
    for (const uint16_t format : formats) {
        std::vector<peg_group_desc> groups(3);
        groups[0].name = "plain.tga";
        groups[0].frames.push_back(frame(format, 8, 1, 0));
        groups[1].name = "mipped.tga";
        groups[1].frames.push_back(frame(format, 16, 5, 0));
        groups[2].name = "cube.tga";
        groups[2].frames.push_back(frame(format, 8, 2, PEG_ENTRY_CUBE));
        ok &= write_seed(*folder, "format_" + std::to_string(format) + ".cpeg_pc", seed(groups));
    }
    // Persistent versions of one name, the widest in the middle: each is
    // given a texture, shown or not.
    std::vector<peg_group_desc> versions(3);
    for (size_t i = 0; i < versions.size(); ++i) {
        versions[i].name = "versions.tga";
        versions[i].frames.push_back(frame(PEG_FORMAT_BC1, i == 1 ? 16 : 8, 1, 0));
    }
    ok &= write_seed(*folder, "persistent_versions.cpeg_pc", seed(versions, true));
    // A full-size version whose low-resolution partner is not there takes
    // the place of the version shown.
    std::vector<peg_group_desc> partnerless(2);
    partnerless[0].name = partnerless[1].name = "partnerless.tga";
    partnerless[0].frames.push_back(frame(PEG_FORMAT_A8, 8, 1, 0));
    partnerless[1].frames.push_back(frame(PEG_FORMAT_A8, 16, 1, PEG_ENTRY_HAS_LOW_RES));
    ok &= write_seed(*folder, "partnerless_version.cpeg_pc", seed(partnerless));
    return ok ? 0 : 1;
}
