// Starts the engine on the offline device with the table stream device and
// a counting allocation hook, loads writer-made banks through LoadBank, and
// records the notices of posts. Every test ends with the hook balanced.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio_features.h"
#include "audiobank/audiobank_text.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_table_io.h"
#include "platform/os/os.h"

namespace audio_test {

inline std::atomic<int64_t> g_allocations{0};
inline std::atomic<int64_t> g_live{0};

inline void* counting_alloc(size_t size)
{
    ++g_allocations;
    ++g_live;
    return std::aligned_alloc(16, (size + 15) & ~size_t{15});
}

inline void counting_free(void* p)
{
    if (p != nullptr) {
        --g_live;
        std::free(p);
    }
}

// One notice as a test sees it.
struct heard {
    AkCallbackType type;
    AkPlayingID playing_id;
    std::string label;
    uint64_t frame;     // rendered frames when it was delivered
    uint32_t position;  // a marker's frame in its media
};

inline os_critical_section g_heard_mutex;
inline std::vector<heard> g_heard;

inline void on_event(AkCallbackType type, AkCallbackInfo* info)
{
    auto* e = static_cast<AkEventCallbackInfo*>(info);
    heard h{type, e->playing_id, "", audio_rendered_frames(), 0};
    if (type == AK_Marker) {
        h.label = static_cast<AkMarkerCallbackInfo*>(info)->label;
        h.position = static_cast<AkMarkerCallbackInfo*>(info)->position_frames;
    }
    const os_critical_section_scope lock(g_heard_mutex);
    g_heard.push_back(h);
}

struct bank_result {
    bool done = false;
    AKRESULT result = AK_Fail;
};

inline void on_bank(AkBankID, const void*, AKRESULT result, AkMemPoolId, void* cookie)
{
    auto* r = static_cast<bank_result*>(cookie);
    r->done = true;
    r->result = result;
}

inline void on_unload(AkBankID, const void*, AKRESULT result, void* cookie)
{
    auto* r = static_cast<bank_result*>(cookie);
    r->done = true;
    r->result = result;
}

constexpr AkGameObjectID k_listener = 0;
constexpr uint32_t k_post_flags = AK_EndOfEvent | AK_Marker | AK_Duration | AK_EnableGetSourcePlayPosition;

// The sample banks (data/audio) and any other sources, one project.
inline std::vector<audiobank_output> make_banks(const std::vector<std::string>& texts)
{
    std::vector<audiobank_source> sources;
    for (size_t i = 0; i < texts.size(); ++i) {
        sources.push_back({"source" + std::to_string(i), texts[i]});
    }
    std::vector<audiobank_output> out;
    std::string error;
    EXPECT_TRUE(audiobank_from_text(sources, out, error)) << error;
    return out;
}

inline std::vector<audiobank_output> sample_banks()
{
    std::vector<audiobank_output> out;
    std::string error;
    EXPECT_TRUE(audiobank_from_path(SKYLINE_AUDIO_DATA, out, error)) << error;
    return out;
}

inline const std::vector<uint8_t>& bank_bytes(const std::vector<audiobank_output>& banks, const std::string& name)
{
    for (const audiobank_output& b : banks) {
        if (b.file_name == name + ".bnk_pc") {
            return b.bytes;
        }
    }
    static const std::vector<uint8_t> none;
    ADD_FAILURE() << "no bank " << name;
    return none;
}

class engine_fixture : public ::testing::Test {
protected:
    audio_table_io io;

    void SetUp() override
    {
        g_heard.clear();
        g_allocations = 0;
        g_live = 0;
    }

    void start(uint32_t voice_limit = 64, audio_device_kind device = audio_device_kind::offline,
               const char* driver = nullptr)
    {
        ASSERT_TRUE(audio_select_backend(audio_backend::engine));
        AkMemSettings memory;
        memory.allocate = counting_alloc;
        memory.free = counting_free;
        AkPlatformInitSettings platform;
        AK::SoundEngine::GetDefaultPlatformInitSettings(platform);
        platform.device = device;
        platform.sdl_driver = driver;
        platform.voice_limit = voice_limit;
        platform.random_seed = 12345;
        started_ = true;
        ASSERT_TRUE(audio_table_io_start(io, memory, platform));
    }

    void stop()
    {
        if (!started_) {
            return;
        }
        started_ = false;
        audio_table_io_stop();
        EXPECT_EQ(g_live.load(), 0) << "allocations not freed";
    }

    void TearDown() override { stop(); }

    // Waits for a bank callback (delivering notices as they come).
    static void wait_for(const bank_result& r)
    {
        for (int i = 0; i < 2000 && !r.done; ++i) {
            audio_wait_notices(10);
            audio_deliver_notices();
        }
        ASSERT_TRUE(r.done) << "no bank callback";
    }

    AKRESULT load(const std::vector<uint8_t>& bytes, AkMemPoolId pool = AK_INVALID_POOL_ID)
    {
        const AkBankID id = bytes.size() >= 12 ? bytes[8] | (bytes[9] << 8) | (bytes[10] << 16) |
                                                     (static_cast<uint32_t>(bytes[11]) << 24)
                                               : 0;
        return load_as(id, bytes, pool);
    }

    AKRESULT load_as(AkBankID id, const std::vector<uint8_t>& bytes, AkMemPoolId pool = AK_INVALID_POOL_ID)
    {
        io.add(id, bytes);
        bank_result r;
        if (AK::SoundEngine::LoadBank(id, on_bank, &r, pool) != AK_Success) {
            return AK_Fail;
        }
        wait_for(r);
        return r.result;
    }

    AKRESULT unload(AkBankID id)
    {
        bank_result r;
        if (AK::SoundEngine::UnloadBank(id, nullptr, on_unload, &r) != AK_Success) {
            return AK_Fail;
        }
        wait_for(r);
        return r.result;
    }

    static void place(AkGameObjectID object, float x, float y, float z)
    {
        AkSoundPosition p;
        p.position = {x, y, z};
        ASSERT_EQ(AK::SoundEngine::SetPosition(object, p), AK_Success);
    }

    static AkPlayingID post(const char* event, AkGameObjectID object)
    {
        return AK::SoundEngine::PostEvent(AK::SoundEngine::GetIDFromString(event), object, k_post_flags, on_event,
                                          nullptr);
    }

    // Publishes, renders `frames` block by block, delivering notices after
    // each block.
    static stereo render(size_t frames)
    {
        AK::SoundEngine::RenderAudio();
        stereo out(frames * 2);
        for (size_t done = 0; done < frames;) {
            const size_t n = std::min<size_t>(256, frames - done);
            audio_offline_render(static_cast<uint32_t>(n), out.data() + 2 * done);
            done += n;
            audio_deliver_notices();
        }
        return out;
    }

    static std::vector<heard> notices_of(AkPlayingID id)
    {
        std::vector<heard> out;
        const os_critical_section_scope lock(g_heard_mutex);
        for (const heard& h : g_heard) {
            if (h.playing_id == id) {
                out.push_back(h);
            }
        }
        return out;
    }

private:
    bool started_ = false;
};

}  // namespace audio_test
