// Writes clips with the clip compiler: the seed corpus of the clip link fuzz
// target (every sample clip, every coding, a clip without a map, curves and
// weights, a version-13 header).
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "animc/animc.h"
#include "fuzz_seeds.h"

namespace {

animc_clip coding_clip(int packed, int delta, int wide, int counts16)
{
    animc_clip clip;
    clip.name =
        "coding_" + std::to_string(packed) + std::to_string(delta) + std::to_string(wide) + std::to_string(counts16);
    clip.rig_bones = {"b0", "b1", "b2"};
    clip.frames = 40;
    clip.coding = {packed, delta, wide, counts16};
    animc_track root{"b0", {}, {}, {}};
    animc_track arm{"b1", {}, {}, {}};
    for (int32_t f = 0; f <= 40; f += 4) {
        const float a = 0.04f * static_cast<float>(f);
        root.rotations.push_back({f, {0.0f, std::sin(a), 0.0f, std::cos(a)}});
        root.translations.push_back({f, {0.0f, 0.0f, 0.05f * static_cast<float>(f)}});
        arm.rotations.push_back({f, {std::sin(-a), 0.0f, 0.0f, std::cos(a)}});
    }
    root.weights = {{0, 0.5f}};
    if (counts16 == 0) {
        arm.weights = {{0, 0.0f}, {20, 1.0f}, {40, 0.0f}};
    }
    clip.tracks = {root, arm};
    clip.curves = {{1, {{0, 0.0f}, {20, 1.0f}, {40, 0.0f}}}, {2, {{0, 1.0f}}}};
    return clip;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    std::vector<animc_clip> clips;
    std::string error;
    bool ok = animc_parse_file(SKYLINE_SAMPLE_CLIPS, &clips, &error);
    for (int packed = 0; packed < 2; ++packed) {
        for (int delta = 0; delta < 2; ++delta) {
            for (int wide = 0; wide < 2; ++wide) {
                clips.push_back(coding_clip(packed, delta, wide, 0));
            }
        }
    }
    clips.push_back(coding_clip(0, 1, 0, 1));
    animc_clip no_map = coding_clip(0, 0, 0, 0);
    no_map.name = "no_map";
    no_map.map = false;
    clips.push_back(no_map);

    for (const animc_clip& clip : clips) {
        std::vector<uint8_t> bytes;
        ok = ok && animc_write(clip, &bytes, &error) && write_seed(*folder, animc_file_name(clip), bytes);
        if (ok && clip.name == "no_map") {
            bytes[4] = 13;  // the version byte: linked, not playable
            ok = write_seed(*folder, "version13.anim_pc", bytes);
        }
    }
    if (!ok) {
        std::fprintf(stderr, "clip seeds: %s\n", error.c_str());
    }
    return ok ? 0 : 1;
}
