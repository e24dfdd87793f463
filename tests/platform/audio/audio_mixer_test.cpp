// Mixer cases on writer-made banks, compared by features: RMS within 0.1 dB,
// FFT peak within one bin, onsets within one block.
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include "audio_fixture.h"

using namespace audio_test;

namespace {

constexpr double k_tone_db = -9.0309;  // a 0.5-amplitude sine
constexpr double k_centre_db = -3.0103;

const char* const k_mix_bank = R"(
bank mix
tone t1k 1 sine freq 1000 amp 0.5
tone t10k 1 sine freq 10000 amp 0.5
tone t200 1 sine freq 200 amp 0.5
tone t440 1 sine freq 440 amp 0.5 loop
tone noisy 1 noise seed 7 amp 0.5
tone t1k_22 1 sine freq 1000 amp 0.5 rate 22050
tone t1k_44 1 sine freq 1000 amp 0.5 rate 44100
tone t1k_short 0.25 sine freq 1000 amp 0.5
parameter Gain default 0 range 0 1
curve gain_curve parameter 0 -96 1 0
switch_group Surface grass stone
state_group Weather sun rain
sound s_3d t1k 3d default_3d
sound s_2d t1k
sound s_10k t10k 3d default_3d
sound s_200 t200 3d default_3d
sound s_loop t440 loop inf
sound s_noise noisy
sound s_22 t1k_22
sound s_44 t1k_44
sound s_up t1k pitch 1200
sound s_param t1k
sound s_short t1k_short 3d default_3d
sound s_a t200
sound s_b t1k
sound s_c t10k
bind Gain s_param volume gain_curve
switch sw Surface grass=s_a stone=s_b default s_c
switch st Weather sun=s_a rain=s_b default s_c
random rnd s_a s_b s_c avoid_repeat
event e_3d play s_3d
event e_2d play s_2d
event e_10k play s_10k
event e_200 play s_200
event e_loop play s_loop
event e_noise play s_noise
event e_22 play s_22
event e_44 play s_44
event e_up play s_up
event e_param play s_param
event e_short play s_short
event e_sw play sw
event e_st play st
event e_rnd play rnd
sound s_wet t1k_short send Environment_Reverb 0
sound s_dry t1k_short
event e_wet play s_wet
event e_dry play s_dry
event e_late play s_2d delay 100
)";

std::string init_source()
{
    std::ifstream in(std::string(SKYLINE_AUDIO_DATA) + "/init.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class mixer : public engine_fixture {
protected:
    void SetUp() override
    {
        engine_fixture::SetUp();
        start(voice_limit_);
        const std::vector<audiobank_output> banks = make_banks({init_source(), k_mix_bank});
        ASSERT_EQ(load(bank_bytes(banks, "Init")), AK_Success);
        ASSERT_EQ(load(bank_bytes(banks, "mix")), AK_Success);
        for (AkGameObjectID o = 1; o <= 70; ++o) {
            ASSERT_EQ(AK::SoundEngine::RegisterGameObj(o, std::to_string(o).c_str()), AK_Success);
        }
    }

    // Plays `event` on object 1 at (x, y, z) and renders `frames`.
    stereo play_at(const char* event, float x, float y, float z, size_t frames = 24000)
    {
        place(1, x, y, z);
        EXPECT_NE(post(event, 1), 0u);
        return render(frames);
    }

    uint32_t voice_limit_ = 64;
};

struct pan_case {
    const char* name;
    float x, z;
    double left_db, right_db;  // relative to the tone, curve included
};

TEST_F(mixer, pan_follows_the_listener_frame)
{
    const pan_case cases[] = {
        {"minus_90", -10, 0, -6.0, -400},
        {"ahead", 0, 10, -6.0 + k_centre_db, -6.0 + k_centre_db},
        {"plus_90", 10, 0, -400, -6.0},
        {"behind", 0, -10, -6.0 + k_centre_db, -6.0 + k_centre_db},
    };
    for (const pan_case& c : cases) {
        SCOPED_TRACE(c.name);
        const stereo out = play_at("e_3d", c.x, 0, c.z);
        AK::SoundEngine::StopAll();
        render(512);
        for (int ch = 0; ch < 2; ++ch) {
            const double want = ch == 0 ? c.left_db : c.right_db;
            const double got = rms_db(out, ch, 256, 23800);
            if (want < -300) {
                EXPECT_LT(got, -90.0);
            } else {
                EXPECT_NEAR(got, k_tone_db + want, 0.1);
            }
        }
    }
}

TEST_F(mixer, several_positions_pan_and_attenuate_from_the_nearest)
{
    AkSoundPosition spots[3];
    spots[0].position = {100, 0, 0};
    spots[1].position = {-10, 0, 0};
    spots[2].position = {0, 0, 60};
    ASSERT_EQ(AK::SoundEngine::SetMultiplePositions(1, spots, 3), AK_Success);
    ASSERT_NE(post("e_3d", 1), 0u);
    const stereo out = render(24000);
    EXPECT_NEAR(rms_db(out, 0, 256, 23800), k_tone_db - 6.0, 0.1);
    EXPECT_LT(rms_db(out, 1, 256, 23800), -90.0);
}

TEST_F(mixer, distance_curve_attenuates)
{
    const std::pair<float, double> cases[] = {{0.0f, 0.0}, {10.0f, -6.0}, {50.0f, -20.0}, {150.0f, -400}};
    for (const auto& [distance, db] : cases) {
        SCOPED_TRACE(distance);
        const stereo out = play_at("e_3d", 0, 0, distance);
        AK::SoundEngine::StopAll();
        render(512);
        if (db < -300) {
            EXPECT_LT(rms_db(out, 0, 256, 23800), -90.0);
        } else {
            EXPECT_NEAR(rms_db(out, 0, 256, 23800), k_tone_db + k_centre_db + db, 0.1);
        }
    }
}

TEST_F(mixer, obstruction_takes_more_off_high_tones)
{
    double drop[2] = {};
    const char* events[2] = {"e_10k", "e_200"};
    for (int i = 0; i < 2; ++i) {
        const stereo open = play_at(events[i], 0, 0, 1);
        AK::SoundEngine::StopAll();
        render(512);
        ASSERT_EQ(AK::SoundEngine::SetObjectObstructionAndOcclusion(1, 0, 1.0f, 0.0f), AK_Success);
        const stereo blocked = play_at(events[i], 0, 0, 1);
        AK::SoundEngine::StopAll();
        ASSERT_EQ(AK::SoundEngine::SetObjectObstructionAndOcclusion(1, 0, 0.0f, 0.0f), AK_Success);
        render(512);
        drop[i] = rms_db(open, 0, 2048, 23800) - rms_db(blocked, 0, 2048, 23800);
    }
    EXPECT_GE(drop[0], drop[1] + 6.0);
}

TEST_F(mixer, a_loop_point_makes_no_step_larger_than_the_tone_own)
{
    const stereo out = play_at("e_loop", 0, 0, 0, 48000 * 5 / 2);
    const double own = largest_step(out, 0, 256, 47000);
    EXPECT_LE(largest_step(out, 0, 47000, 48000 * 5 / 2), own * 1.01);
    EXPECT_GT(rms_db(out, 0, 96000, 120000), k_tone_db + k_centre_db - 0.1);
}

TEST_F(mixer, seek_lands_on_the_exact_frame)
{
    const stereo whole = play_at("e_noise", 0, 0, 0, 24064);  // whole blocks: the seek starts a block
    AK::SoundEngine::StopAll();
    render(512);
    ASSERT_NE(post("e_noise", 1), 0u);
    ASSERT_EQ(AK::SoundEngine::SeekOnEvent(AK::SoundEngine::GetIDFromString("e_noise"), 1, 300), AK_Success);
    const stereo sought = render(4800);
    for (size_t f = 0; f < 4800; ++f) {
        ASSERT_EQ(sought[2 * f], whole[2 * (14400 + f)]) << "frame " << f;
    }
}

TEST_F(mixer, pause_and_resume_ramp_without_a_step)
{
    stereo out = play_at("e_2d", 0, 0, 0, 9600);
    const AkUniqueID e = AK::SoundEngine::GetIDFromString("e_2d");
    ASSERT_EQ(AK::SoundEngine::ExecuteActionOnEvent(e, AkActionOnEventType_Pause, 1, 10), AK_Success);
    const stereo paused = render(4800);
    ASSERT_EQ(AK::SoundEngine::ExecuteActionOnEvent(e, AkActionOnEventType_Resume, 1, 10), AK_Success);
    const stereo resumed = render(9600);
    const double own = largest_step(out, 0, 256, 9600);
    out.insert(out.end(), paused.begin(), paused.end());
    out.insert(out.end(), resumed.begin(), resumed.end());
    EXPECT_LE(largest_step(out, 0, 256, out.size() / 2), own * 1.01);
    EXPECT_LT(rms_db(paused, 0, 1024, 4800), -90.0);
    EXPECT_NEAR(rms_db(resumed, 0, 1024, 9600), k_tone_db + k_centre_db, 0.1);
}

TEST_F(mixer, media_rates_and_pitch_give_the_right_peak)
{
    const std::pair<const char*, double> cases[] = {{"e_22", 1000}, {"e_44", 1000}, {"e_2d", 1000}, {"e_up", 2000}};
    for (const auto& [event, hz] : cases) {
        SCOPED_TRACE(event);
        const stereo out = play_at(event, 0, 0, 0, 24000);
        AK::SoundEngine::StopAll();
        render(512);
        double bin = 0;
        const double peak = peak_hz(out, 0, 0, 16384, &bin);
        EXPECT_NEAR(peak, hz, bin);
    }
}

TEST_F(mixer, parameter_interpolation_reaches_its_value_on_time)
{
    play_at("e_param", 0, 0, 0, 2048);
    ASSERT_EQ(AK::SoundEngine::SetRTPCValue(AK::SoundEngine::GetIDFromString("Gain"), 1.0f), AK_Success);
    AK::SoundEngine::SetRTPCValue(AK::SoundEngine::GetIDFromString("Gain"), 0.0f);
    render(2048);
    ASSERT_EQ(
        AK::SoundEngine::SetRTPCValue(AK::SoundEngine::GetIDFromString("Gain"), 1.0f, AK_INVALID_GAME_OBJECT, 100),
        AK_Success);
    const stereo out = render(9600);
    size_t reached = 0;
    for (size_t b = 0; b + 256 <= 9600; b += 256) {
        if (std::fabs(rms_db(out, 0, b, b + 256) - (k_tone_db + k_centre_db)) < 0.1) {
            reached = b;
            break;
        }
    }
    EXPECT_NEAR(static_cast<double>(reached), 4800.0, 512.0);
    EXPECT_LT(rms_db(out, 0, 0, 256), -20.0);
}

TEST_F(mixer, a_delayed_action_starts_on_time)
{
    const stereo out = play_at("e_late", 0, 0, 0, 9600);
    EXPECT_NEAR(static_cast<double>(onset(out, 0, 0.01f)), 4800.0, 256.0);
}

TEST_F(mixer, sends_to_the_aux_bus_leave_a_reverb_tail)
{
    // The tone ends at 0.25 s; 50 ms later only a reverb can still sound.
    const auto tail = [&](const char* event) {
        const stereo out = play_at(event, 0, 0, 0, 24064);
        AK::SoundEngine::StopAll();
        render(24064);
        return rms_db(out, 0, 12000 + 2400, 12000 + 4800);
    };
    EXPECT_LT(tail("e_dry"), -90.0);
    const AkAuxSendValue send{AK::SoundEngine::GetIDFromString("Environment_Reverb"), 1.0f};
    ASSERT_EQ(AK::SoundEngine::SetGameObjectAuxSendValues(1, &send, 1), AK_Success);
    EXPECT_GT(tail("e_dry"), -60.0);
    // Without the object's send, and once the reverb has died away, only
    // the sound's own send is left.
    ASSERT_EQ(AK::SoundEngine::SetGameObjectAuxSendValues(1, nullptr, 0), AK_Success);
    render(48000 * 3);
    EXPECT_LT(tail("e_dry"), -90.0);
    EXPECT_GT(tail("e_wet"), -60.0);
}

// Which child a container played: its duration notice names the sound.
std::vector<AkUniqueID> g_nodes;

void on_duration(AkCallbackType type, AkCallbackInfo* info)
{
    if (type == AK_Duration) {
        g_nodes.push_back(static_cast<AkDurationCallbackInfo*>(info)->node_id);
    }
}

AkUniqueID played(const char* event, AkGameObjectID object)
{
    g_nodes.clear();
    AK::SoundEngine::PostEvent(AK::SoundEngine::GetIDFromString(event), object, AK_Duration, on_duration, nullptr);
    AK::SoundEngine::RenderAudio();
    float block[512];
    audio_offline_render(256, block);
    audio_deliver_notices();
    AK::SoundEngine::StopAll();
    return g_nodes.empty() ? 0 : g_nodes.front();
}

TEST_F(mixer, switch_and_state_containers_choose_and_fall_back)
{
    const auto id = [](const char* n) { return AK::SoundEngine::GetIDFromString(n); };
    EXPECT_EQ(played("e_sw", 1), id("s_c"));
    ASSERT_EQ(AK::SoundEngine::SetSwitch(id("Surface"), id("stone"), 1), AK_Success);
    EXPECT_EQ(played("e_sw", 1), id("s_b"));
    EXPECT_EQ(played("e_sw", 2), id("s_c"));  // another object keeps its own switch
    EXPECT_EQ(played("e_st", 1), id("s_c"));
    ASSERT_EQ(AK::SoundEngine::SetState(id("Weather"), id("rain")), AK_Success);
    EXPECT_EQ(played("e_st", 2), id("s_b"));
    // A switch set in the same batch as a post applies to that post.
    ASSERT_EQ(AK::SoundEngine::SetSwitch(id("Surface"), id("grass"), 1), AK_Success);
    EXPECT_EQ(played("e_sw", 1), id("s_a"));
}

TEST_F(mixer, random_with_avoid_repeat_never_plays_a_child_twice_running)
{
    std::vector<AkUniqueID> picks;
    for (int i = 0; i < 100; ++i) {
        picks.push_back(played("e_rnd", 1));
        ASSERT_NE(picks.back(), 0u);
        if (i > 0) {
            ASSERT_NE(picks[i], picks[i - 1]) << "play " << i;
        }
    }
    EXPECT_EQ(std::set<AkUniqueID>(picks.begin(), picks.end()).size(), 3u);
}

TEST_F(mixer, the_quietest_voice_over_the_limit_is_virtual_and_keeps_its_timeline)
{
    // 64 loud voices near the listener, one far away; one loud voice is
    // short, so the far one becomes audible once it ends.
    for (AkGameObjectID o = 1; o <= 65; ++o) {
        place(o, 0, 0, o == 65 ? 60.0f : 1.0f);
    }
    for (AkGameObjectID o = 1; o <= 63; ++o) {
        ASSERT_NE(post("e_3d", o), 0u);
    }
    ASSERT_NE(post("e_short", 64), 0u);
    const AkPlayingID far = post("e_3d", 65);
    ASSERT_NE(far, 0u);
    render(2048);
    uint32_t audible = 0;
    uint32_t virtual_voices = 0;
    audio_voice_counts(&audible, &virtual_voices);
    EXPECT_EQ(audible, 64u);
    EXPECT_EQ(virtual_voices, 1u);
    render(12800);
    audio_voice_counts(&audible, &virtual_voices);
    EXPECT_EQ(audible, 64u);
    EXPECT_EQ(virtual_voices, 0u);
    render(48000 - 14848 + 512);
    const std::vector<heard> n = notices_of(far);
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(n.back().type, AK_EndOfEvent);
    EXPECT_NEAR(static_cast<double>(n.back().frame), 48000.0, 256.0);
}

}  // namespace
