// Seeds of the sound bank fuzz target, written by the project's bank writer:
// the two sample banks, a bank with one node of each kind and one of every
// action, and a bank whose media has 64 markers.
#include <string>

#include "audiobank/audiobank_text.h"
#include "fuzz_seeds.h"

namespace {

const char* const k_kinds = R"(
bank kinds
tone m 0.1 sine freq 440 loop
tone n 0.05 noise seed 3 channels 2 rate 22050
switch_group g a b
state_group sg x y default x
sound s m loop 2 3d default_3d send Environment_Reverb -6
sound t n bus Volume_1 pitch 300 lowpass 20
random r s*2 t avoid_repeat
sequence q s r
switch w g a=s b=q default r
switch v sg x=t y=s
bind Health s volume volume_setting
event e play w
event e stop s fade 5
event e2 pause s
event e2 resume s delay 10 fade 3
event e3 set_switch g b
event e4 set_parameter Health 50 fade 20
event e5 stop_event e
event e6 set_state sg y
event e6 play v
)";

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    std::string init;
    {
        std::ifstream in(SKYLINE_AUDIO_DATA "/init.txt");
        init.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string markers = "bank markers\ntone mk 1 sine freq 500";
    for (int i = 0; i < 64; ++i) {
        markers += " marker " + std::to_string(0.01 * (i + 1)) + " cue_" + std::to_string(i);
    }
    markers += "\nsound mks mk loop inf\nevent mke play mks\n";
    std::vector<audiobank_output> samples;
    std::vector<audiobank_output> extra;
    std::string error;
    bool ok = audiobank_from_path(SKYLINE_AUDIO_DATA, samples, error);
    ok =
        ok && audiobank_from_text({{"init.txt", init}, {"kinds.txt", k_kinds}, {"markers.txt", markers}}, extra, error);
    if (!ok) {
        std::fprintf(stderr, "audio_bank_seeds: %s\n", error.c_str());
        return 1;
    }
    // Bank files only: media files and tables have readers of their own.
    const auto is_bank = [](const std::string& name) {
        return name.ends_with(".bnk_pc") && !name.ends_with("_media.bnk_pc");
    };
    for (const audiobank_output& b : samples) {
        if (is_bank(b.file_name)) {
            ok &= write_seed(*folder, b.file_name, b.bytes);
        }
    }
    for (const audiobank_output& b : extra) {
        if (b.file_name != "Init.bnk_pc" && is_bank(b.file_name)) {
            ok &= write_seed(*folder, b.file_name, b.bytes);
        }
    }
    return ok ? 0 : 1;
}
