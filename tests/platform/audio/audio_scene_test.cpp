// The boot scene offline: the sample banks written by the project's writer,
// served by the table stream device, loaded through LoadBank, and the test
// tone heard where the listener frame and the distance curve put it.
#include <cmath>

#include "audio_fixture.h"

using namespace audio_test;

namespace {

constexpr double k_scene_tone_db = -9.0309;  // a 0.5-amplitude sine
constexpr AkGameObjectID k_source = 17;

class audio_scene : public engine_fixture {
protected:
    void SetUp() override
    {
        engine_fixture::SetUp();
        start();
        const std::vector<audiobank_output> banks = sample_banks();
        ASSERT_EQ(load(bank_bytes(banks, "Init")), AK_Success);
        ASSERT_EQ(load(bank_bytes(banks, "test_boot")), AK_Success);
        ASSERT_EQ(AK::SoundEngine::RegisterGameObj(k_source, "17"), AK_Success);
    }
};

TEST_F(audio_scene, tone_at_plus_90_degrees_is_heard_right_at_the_curves_level)
{
    // A second load of a loaded bank answers 69 and changes nothing.
    EXPECT_EQ(load(bank_bytes(sample_banks(), "test_boot")), AK_BankAlreadyLoaded);
    place(k_source, 10, 0, 0);
    const AkPlayingID id = post("test_tone", k_source);
    ASSERT_NE(id, 0u);
    const stereo out = render(48000);

    double bin = 0;
    const double peak = peak_hz(out, 1, 0, 16384, &bin);
    EXPECT_NEAR(peak, 1000.0, bin);
    EXPECT_LT(rms_db(out, 0, 0, 24000), -90.0);
    EXPECT_NEAR(rms_db(out, 1, 512, 23500), k_scene_tone_db - 6.0, 0.5);
    EXPECT_LT(rms_db(out, 1, 24300, 48000), -90.0);

    const std::vector<heard> n = notices_of(id);
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[0].type, AK_Duration);
    EXPECT_EQ(n[1].type, AK_Marker);
    EXPECT_EQ(n[1].label, "fx_ls");
    EXPECT_NEAR(static_cast<double>(n[1].frame), 12000.0, 256.0);
    EXPECT_EQ(n[2].type, AK_EndOfEvent);
    EXPECT_NEAR(static_cast<double>(n[2].frame), 24000.0, 256.0);
}

TEST_F(audio_scene, tone_at_45_degrees_gets_equal_power_gains_and_the_curve_at_14_m)
{
    place(k_source, 10, 0, 10);
    post("test_tone", k_source);
    const stereo out = render(24000);
    // The curve: -6 dB at 10 m, -20 dB at 50 m, linear between.
    const double curve = -6.0 + (std::sqrt(200.0) - 10.0) / 40.0 * -14.0;
    const double pi = 3.14159265358979;
    EXPECT_NEAR(rms_db(out, 0, 512, 23500), k_scene_tone_db + curve + 20 * std::log10(std::cos(67.5 * pi / 180)), 0.5);
    EXPECT_NEAR(rms_db(out, 1, 512, 23500), k_scene_tone_db + curve + 20 * std::log10(std::sin(67.5 * pi / 180)), 0.5);
}

TEST_F(audio_scene, stop_event_ends_the_tone_within_its_fade_and_a_block)
{
    place(k_source, 10, 0, 0);
    const AkPlayingID id = post("test_tone", k_source);
    render(4800);
    ASSERT_NE(post("test_tone_stop", k_source), 0u);
    const stereo out = render(4800);
    const std::vector<heard> n = notices_of(id);
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(n.back().type, AK_EndOfEvent);
    EXPECT_LE(n.back().frame, 4800u + 480u + 2 * 256u);
    EXPECT_LT(rms_db(out, 1, 480 + 512, 4800), -90.0);
}

TEST_F(audio_scene, bus_volume_parameter_at_zero_silences_after_its_interpolation)
{
    place(k_source, 10, 0, 0);
    post("test_tone", k_source);
    render(2400);
    ASSERT_EQ(AK::SoundEngine::SetRTPCValue(0x10138752, 0.0f, AK_INVALID_GAME_OBJECT, 100), AK_Success);
    const stereo out = render(9600);
    EXPECT_LT(rms_db(out, 1, 4800 + 256, 9600), -90.0);
}

}  // namespace
