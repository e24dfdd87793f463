// The recorder backend: the call log, scripted answers, and notices only
// when the test delivers them.
#include "platform/audio/audio_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_table_io.h"

namespace {

std::vector<std::string> g_got;

void on_event(AkCallbackType type, AkCallbackInfo* info)
{
    auto* e = static_cast<AkEventCallbackInfo*>(info);
    std::string text = std::to_string(type) + " " + std::to_string(e->playing_id);
    if (type == AK_Marker) {
        text += std::string(" ") + static_cast<AkMarkerCallbackInfo*>(info)->label;
    }
    g_got.push_back(text);
}

void on_bank(AkBankID bank, const void*, AKRESULT result, AkMemPoolId, void*)
{
    g_got.push_back("bank " + std::to_string(bank) + " " + std::to_string(result));
}

class recorder : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_got.clear();
        audio_recorder_reset();
        ASSERT_TRUE(audio_select_backend(audio_backend::recorder));
        AkMemSettings memory;
        memory.allocate = [](size_t size) { return std::malloc(size); };
        memory.free = [](void* p) { std::free(p); };
        ASSERT_EQ(AK::MemoryMgr::Init(&memory), AK_Success);
    }

    void TearDown() override
    {
        AK::MemoryMgr::Term();
        audio_select_backend(audio_backend::engine);
    }
};

TEST_F(recorder, logs_a_scripted_sequence_and_calls_back_only_when_asked)
{
    AkInitSettings init;
    AkPlatformInitSettings platform;
    ASSERT_EQ(AK::SoundEngine::Init(&init, &platform), AK_Success);
    ASSERT_EQ(AK::SoundEngine::RegisterGameObj(0, "Main player"), AK_Success);
    ASSERT_EQ(AK::SoundEngine::RegisterGameObj(0x7f001234, "17"), AK_Success);
    const AkPlayingID id = AK::SoundEngine::PostEvent(AK::SoundEngine::GetIDFromString("test_tone"), 0x7f001234,
                                                      0x10000D, on_event, nullptr);
    EXPECT_EQ(id, 1u);
    ASSERT_EQ(AK::SoundEngine::SetSwitch(0xAA, 0xBB, 0x7f001234), AK_Success);
    ASSERT_EQ(AK::SoundEngine::SetRTPCValue(0x10138752, 0.8f), AK_Success);
    ASSERT_EQ(AK::SoundEngine::RenderAudio(), AK_Success);
    ASSERT_EQ(AK::SoundEngine::LoadBank(0x50C63A23, on_bank, nullptr, AK_INVALID_POOL_ID), AK_Success);
    EXPECT_TRUE(g_got.empty());
    EXPECT_TRUE(audio_recorder_deliver_marker(id, 12000, "fx_ls"));
    EXPECT_TRUE(audio_recorder_deliver_end(id));
    EXPECT_FALSE(audio_recorder_deliver_end(id));
    EXPECT_TRUE(audio_recorder_deliver_bank(0x50C63A23, AK_BankAlreadyLoaded));
    EXPECT_EQ(g_got, (std::vector<std::string>{"4 1 fx_ls", "1 1", "bank 1355168291 69"}));
    AK::SoundEngine::Term();
    EXPECT_EQ(audio_recorder_log(),
              "MemoryMgr::Init() -> 1\n"
              "SoundEngine::Init() -> 1\n"
              "SoundEngine::RegisterGameObj(\"Main player\") -> 1\n"
              "SoundEngine::RegisterGameObj(\"17\") -> 1\n"
              "SoundEngine::PostEvent(4EBA2A84, \"17\", 0x10000D) -> 1\n"
              "SoundEngine::SetSwitch(000000AA, 000000BB, \"17\") -> 1\n"
              "SoundEngine::SetRTPCValue(10138752, 0.8, global, 0 ms) -> 1\n"
              "SoundEngine::RenderAudio() -> 1\n"
              "SoundEngine::LoadBank(50C63A23, pool -1) -> 1\n"
              "SoundEngine::Term() -> 1\n");
}

TEST_F(recorder, scripted_failures_reach_the_caller)
{
    audio_recorder_script("SoundEngine::PostEvent", 0);
    audio_recorder_script("SoundEngine::LoadBank", AK_Fail, 2);
    audio_recorder_script("SoundEngine::SetState", AK_Fail, 0);
    EXPECT_EQ(AK::SoundEngine::PostEvent(1, 2), 0u);
    EXPECT_EQ(AK::SoundEngine::PostEvent(1, 2), 1u);
    EXPECT_EQ(AK::SoundEngine::LoadBank(5, nullptr, nullptr, -1), AK_Fail);
    EXPECT_EQ(AK::SoundEngine::LoadBank(5, nullptr, nullptr, -1), AK_Fail);
    EXPECT_EQ(AK::SoundEngine::LoadBank(5, nullptr, nullptr, -1), AK_Success);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(AK::SoundEngine::SetState(1, 2), AK_Fail);
    }
    // A refused load leaves nothing to deliver; the accepted one can be.
    EXPECT_TRUE(audio_recorder_deliver_bank(5, AK_Success));
    EXPECT_FALSE(audio_recorder_deliver_bank(5, AK_Success));
}

TEST_F(recorder, silent_answers_scripts_and_counts_every_call_but_logs_none)
{
    audio_recorder_set_silent(true);
    audio_recorder_script("SoundEngine::SetState", AK_Fail);
    ASSERT_EQ(AK::SoundEngine::RegisterGameObj(3, "3"), AK_Success);
    EXPECT_EQ(AK::SoundEngine::PostEvent(1, 3, AK_EndOfEvent, on_event, nullptr), 1u);
    EXPECT_EQ(AK::SoundEngine::PostEvent(1, 3), 2u);
    EXPECT_EQ(AK::SoundEngine::SetState(1, 2), AK_Fail);
    EXPECT_EQ(AK::SoundEngine::SetState(1, 2), AK_Success);
    // Only the line of SetUp's MemoryMgr::Init, made before the silence.
    EXPECT_EQ(audio_recorder_log(), "MemoryMgr::Init() -> 1\n");
    // That call, and the five above.
    EXPECT_EQ(audio_recorder_calls(), 6u);
    EXPECT_TRUE(audio_recorder_deliver_end(1));
    EXPECT_EQ(g_got, std::vector<std::string>{"1 1"});
    audio_recorder_reset();
    EXPECT_EQ(audio_recorder_calls(), 0u);
    AK::SoundEngine::StopAll(3);
    EXPECT_EQ(audio_recorder_log(), "SoundEngine::StopAll(#3) -> 1\n");
}

TEST_F(recorder, drives_the_resolver_and_hook_as_the_engine_does)
{
    audio_table_io io;
    io.add(42, std::vector<uint8_t>(5000, 7));
    AkStreamMgrSettings stream;
    ASSERT_EQ(AK::StreamMgr::Create(stream), AK_Success);
    AkDeviceSettings device;
    ASSERT_EQ(AK::StreamMgr::CreateDevice(device, &io), 0);
    AK::StreamMgr::SetFileLocationResolver(&io);
    AkFileDesc file;
    ASSERT_EQ(audio_recorder_open(42, &file), AK_Success);
    EXPECT_EQ(file.file_size, 5000);
    std::vector<uint8_t> buffer(5000);
    ASSERT_EQ(audio_recorder_read(file, 0, 4096, buffer.data()), AK_Success);
    ASSERT_EQ(audio_recorder_read(file, 4096, 904, buffer.data() + 4096), AK_Success);
    EXPECT_EQ(audio_recorder_read(file, 6144, 100, buffer.data()), AK_Fail);  // past the end
    while (audio_recorder_reads_in_flight() > 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(audio_recorder_close(file), AK_Success);
    EXPECT_EQ(buffer, std::vector<uint8_t>(5000, 7));
    AK::StreamMgr::DestroyDevice(0);
    AK::StreamMgr::Destroy();
    const std::string log = audio_recorder_log();
    EXPECT_NE(log.find("transfer 0 4096 -> 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("transfer 4096 904 -> 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("read(6144, 100) -> 2\n"), std::string::npos) << log;
}

}  // namespace
