// What the calls refuse at once (result 2, or playing id 0, with nothing
// queued), and the calls that only start and end.
#include <cmath>
#include <limits>
#include <string>

#include "audio_fixture.h"
#include "audiobank/audiobank_write.h"

using namespace audio_test;

namespace {

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float k_inf = std::numeric_limits<float>::infinity();

TEST_F(engine_fixture, calls_refuse_what_they_can_answer_at_once)
{
    start();
    ASSERT_EQ(AK::SoundEngine::RegisterGameObj(1, "1"), AK_Success);
    ASSERT_EQ(AK::SoundEngine::RegisterGameObj(1, "again"), AK_Success);  // no change
    const AkGameObjectID unregistered = 99;
    AkSoundPosition bad;
    bad.position = {k_nan, 0, 0};
    AkSoundPosition bad_front;
    bad_front.front = {0, 0, k_inf};
    const AkSoundPosition many[17] = {};
    const AkAuxSendValue sends[4] = {{1, 0.5f}, {2, 0.5f}, {3, 0.5f}, {4, 0.5f}};
    const AkAuxSendValue nan_send[1] = {{1, k_nan}};
    struct refusal {
        const char* what;
        AKRESULT got;
    } const cases[] = {
        {"nan position", AK::SoundEngine::SetPosition(1, bad)},
        {"infinite front", AK::SoundEngine::SetPosition(1, bad_front)},
        {"17 positions", AK::SoundEngine::SetMultiplePositions(1, many, 17)},
        {"position of an unregistered object", AK::SoundEngine::SetPosition(unregistered, many[0])},
        {"nan obstruction", AK::SoundEngine::SetObjectObstructionAndOcclusion(1, 0, k_nan, 0)},
        {"4 aux sends", AK::SoundEngine::SetGameObjectAuxSendValues(1, sends, 4)},
        {"nan aux level", AK::SoundEngine::SetGameObjectAuxSendValues(1, nan_send, 1)},
        {"nan parameter", AK::SoundEngine::SetRTPCValue(7, k_nan)},
        {"parameter on an unregistered object", AK::SoundEngine::SetRTPCValue(7, 1, unregistered)},
        {"switch on an unregistered object", AK::SoundEngine::SetSwitch(1, 2, unregistered)},
        {"unregistering twice", AK::SoundEngine::UnregisterGameObj(unregistered)},
        {"an event in no bank", AK::SoundEngine::SeekOnEvent(1234, 1, 10)},
    };
    for (const refusal& r : cases) {
        EXPECT_EQ(r.got, AK_Fail) << r.what;
    }
    EXPECT_EQ(AK::SoundEngine::SetMultiplePositions(1, many, 16), AK_Success);
    EXPECT_EQ(AK::SoundEngine::SetGameObjectAuxSendValues(1, sends, 3), AK_Success);
    EXPECT_EQ(AK::SoundEngine::SetRTPCValue(7, 0.5f), AK_Success);  // global: no object needed
    EXPECT_EQ(AK::SoundEngine::ClearPreparedEvents(), AK_Success);

    const std::vector<audiobank_output> banks = sample_banks();
    ASSERT_EQ(load(bank_bytes(banks, "Init")), AK_Success);
    ASSERT_EQ(load(bank_bytes(banks, "test_boot")), AK_Success);
    EXPECT_EQ(post("test_tone", unregistered), 0u);
    EXPECT_EQ(post("no_such_event", 1), 0u);
    const AkPlayingID first = post("test_tone", 1);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(post("test_tone", 1), first + 1);
}

TEST_F(engine_fixture, media_that_cannot_be_had_ends_the_post_without_a_duration)
{
    start();
    audiobank b;
    b.id = 0x77;
    b.name = "empty";
    audiobank_node sound;
    sound.id = 0x78;
    sound.media = 0x79;
    b.nodes.push_back(sound);
    b.events.push_back({0x7A, "play_empty", {{audio_bank::action_kind::play, 0x78}}});
    b.media.push_back({0x79, "nothing", audiobank_write_media(audiobank_pcm{})});
    ASSERT_EQ(load(audiobank_write(b)), AK_Success);
    ASSERT_EQ(AK::SoundEngine::RegisterGameObj(1, "1"), AK_Success);
    const AkPlayingID id = AK::SoundEngine::PostEvent(0x7A, 1, k_post_flags, on_event, nullptr);
    ASSERT_NE(id, 0u);
    render(1024);
    const std::vector<heard> n = notices_of(id);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, AK_EndOfEvent);
}

TEST(audio_ids, sixteen_bit_names_hash_their_utf8)
{
    EXPECT_EQ(AK::SoundEngine::GetIDFromString(u"Vehicle_Peelout"), 0x66A54B40u);
    EXPECT_EQ(AK::SoundEngine::GetIDFromString(u"caf\u00E9"), AK::SoundEngine::GetIDFromString("caf\xC3\xA9"));
    EXPECT_EQ(AK::SoundEngine::GetIDFromString(u"\U0001F50A"), AK::SoundEngine::GetIDFromString("\xF0\x9F\x94\x8A"));
    EXPECT_EQ(AK::SoundEngine::GetIDFromString(u"A\u20AC"), AK::SoundEngine::GetIDFromString("a\xE2\x82\xAC"));
    // A lone surrogate hashes as U+FFFD.
    const char16_t lone[] = {u'x', 0xD800, u'y', 0};
    EXPECT_EQ(AK::SoundEngine::GetIDFromString(lone), AK::SoundEngine::GetIDFromString("x\xEF\xBF\xBDy"));
    // Texts are cut before 1,024 bytes of UTF-8: no character starts once
    // 1,020 are taken.
    struct cut {
        std::u16string name;
        std::string utf8;
    };
    for (const cut& c :
         {cut{std::u16string(2000, u'a'), std::string(1020, 'a')},
          cut{std::u16string(1018, u'a') + u"\u20ACbbb", std::string(1018, 'a') + "\xE2\x82\xAC"},
          cut{std::u16string(1019, u'a') + u"\U0001F50Abb", std::string(1019, 'a') + "\xF0\x9F\x94\x8A"}}) {
        EXPECT_EQ(AK::SoundEngine::GetIDFromString(c.name.c_str()), AK::SoundEngine::GetIDFromString(c.utf8.c_str()))
            << c.name.size();
    }
}

int g_virtual_calls = 0;

TEST_F(engine_fixture, virtual_memory_hooks_are_never_called_and_music_only_starts_and_ends)
{
    ASSERT_TRUE(audio_select_backend(audio_backend::engine));
    AkMemSettings memory;
    memory.allocate = counting_alloc;
    memory.free = counting_free;
    memory.virtual_allocate = [](void*, size_t, uint32_t, uint32_t) -> void* {
        ++g_virtual_calls;
        return nullptr;
    };
    memory.virtual_free = [](void*, size_t, uint32_t) { ++g_virtual_calls; };
    ASSERT_EQ(AK::MemoryMgr::Init(&memory), AK_Success);
    EXPECT_FALSE(audio_select_backend(audio_backend::recorder));  // too late
    AkInitSettings init;
    AkPlatformInitSettings platform;
    AK::SoundEngine::GetDefaultPlatformInitSettings(platform);
    platform.device = audio_device_kind::offline;
    ASSERT_EQ(AK::SoundEngine::Init(&init, &platform), AK_Success);
    AK::MusicEngine::AkMusicSettings music;
    AK::MusicEngine::GetDefaultInitSettings(music);
    EXPECT_EQ(AK::MusicEngine::Init(&music), AK_Success);
    AK::MusicEngine::Term();
    AK::SoundEngine::Term();
    AK::MemoryMgr::Term();
    EXPECT_EQ(g_virtual_calls, 0);
    EXPECT_EQ(g_live.load(), 0);
}

}  // namespace
