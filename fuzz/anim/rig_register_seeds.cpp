// Writes rigs with the rig compiler: the seed corpus of the rig registration
// fuzz target.
#include <optional>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "rigc/rigc.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    std::vector<rigc_rig> rigs;
    std::string error;
    bool ok = rigc_parse_file(SKYLINE_SAMPLE_RIGS, &rigs, &error);

    // A rig without tags, and one of the most bones a rig may have.
    rigc_rig no_tags;
    no_tags.name = "no_tags";
    no_tags.bones = {{"root", -1, {0, 0, 0}, 1, 2}, {"", 0, {0, 1, 0}, 0, 0}};
    rigs.push_back(no_tags);
    rigc_rig widest;
    widest.name = "widest";
    for (int b = 0; b < 128; ++b) {
        widest.bones.push_back({"bone" + std::to_string(b), b / 2 - 1, {0.01f * b, 0.1f, 0}, b, -b});
    }
    widest.tags.push_back({"tip", 127, matrix33_identity, {0, 0.1f, 0}, 0});
    rigs.push_back(widest);

    for (const rigc_rig& rig : rigs) {
        std::vector<uint8_t> bytes;
        ok = ok && rigc_write(rig, &bytes, &error) && write_seed(*folder, rigc_file_name(rig), bytes);
    }
    if (!ok) {
        std::fprintf(stderr, "rig seeds: %s\n", error.c_str());
    }
    return ok ? 0 : 1;
}
