// The sample display.ini and the texts of the reader's edge cases.
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz_seeds.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    std::ifstream sample(SKYLINE_SAMPLE_DISPLAY_INI, std::ios::binary);
    std::stringstream text;
    text << sample.rdbuf();
    bool ok = sample.good() && write_seed(*folder, "sample.ini", text.str());
    ok &= write_seed(*folder, "preset3.ini", "Preset = 3\nAA_Level = 1\n");
    ok &= write_seed(*folder, "preset7.ini", "Preset = 7\n");
    ok &= write_seed(*folder, "booleans.ini", "Fullscreen = TRUE\nVSync = true \nVerifyResolution = false\n");
    ok &= write_seed(*folder, "skip.ini", "SkipIntroVideo=true\nSkipIntroVideo = 1\n");
    ok &= write_seed(*folder, "vsync_rate.ini", "VSyncRate = 1\nAA_Level = 2\nAA_Level = 258\nSharpen = 37.5\n");
    ok &= write_seed(*folder, "long_line.ini", "#" + std::string(299, 'x') + "\r\nVSync = 1\n");
    return ok ? 0 : 1;
}
