// Bank loading through LoadBank: malformed files refused whole (nothing
// registered, nothing leaked, a message saying what and where), stream
// device faults, pools that are too small, references to an Init bank that
// is not loaded, and unloading while a sound plays.
#include <cmath>
#include <cstring>
#include <limits>

#include "audio_fixture.h"
#include "audiobank/audiobank_write.h"
#include "lib/jolib/util/memory/bytes.h"
#include "support/debug_capture.h"
#include "support/param_names.h"

using namespace audio_test;
using namespace audio_bank;

namespace {

constexpr uint32_t k_bank = 0x1000;
constexpr uint32_t k_bus = 0x2000;
constexpr uint32_t k_curve = 0x3000;
constexpr uint32_t k_sound = 0x4000;
constexpr uint32_t k_random = 0x4001;
constexpr uint32_t k_event = 0x5000;
constexpr uint32_t k_media = 0x6000;

// A small bank with one of each table: a bus, a curve, a sound under a
// random container, an event and a media blob with a marker.
audiobank small_bank()
{
    audiobank b;
    b.id = k_bank;
    b.name = "small";
    b.init = true;
    b.buses.push_back({k_bus, "bus"});
    b.curves.push_back({k_curve, "curve", curve_kind::attenuation, {0, 0, 10, -6}});
    audiobank_node sound;
    sound.id = k_sound;
    sound.media = k_media;
    sound.bus = k_bus;
    sound.attenuation = k_curve;
    sound.flags = k_node_flag_3d;
    audiobank_node random;
    random.id = k_random;
    random.kind = node_kind::random;
    random.children = {{k_sound, 1}};
    b.nodes = {sound, random};
    b.events.push_back({k_event, "event", {{action_kind::play, k_random}}});
    audiobank_pcm pcm;
    pcm.samples.assign(480, 1000);
    pcm.markers.push_back({100, "cue"});
    b.media.push_back({k_media, "media", audiobank_write_media(pcm)});
    return b;
}

uint32_t chunk_at(const std::vector<uint8_t>& bytes, uint32_t tag)
{
    uint32_t offset = 0;
    uint32_t size = 0;
    EXPECT_TRUE(audiobank_find_chunk(bytes, tag, &offset, &size));
    return offset;
}

uint32_t blob_at(const std::vector<uint8_t>& bytes)
{
    return get_le32(&bytes[chunk_at(bytes, k_tag_mdia) + 8]);
}

// The sound's node record (nodes are written in order: the sound first).
uint32_t sound_at(const std::vector<uint8_t>& bytes)
{
    return chunk_at(bytes, k_tag_node) + 8;
}

struct malformed {
    const char* name;
    void (*corrupt)(std::vector<uint8_t>& b);
    const char* reason;  // in the message
};

const malformed k_malformed[] = {
    {"short_header", [](std::vector<uint8_t>& b) { b.resize(20); }, "shorter than the 32-byte header"},
    {"wrong_magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "magic"},
    {"wrong_version", [](std::vector<uint8_t>& b) { put_le32(&b[4], 2); }, "version 2"},
    {"size_mismatch", [](std::vector<uint8_t>& b) { put_le32(&b[20], static_cast<uint32_t>(b.size() + 16)); },
     "the header says"},
    {"truncated_file", [](std::vector<uint8_t>& b) { b.resize(b.size() - 16); }, "the header says"},
    {"too_many_chunks", [](std::vector<uint8_t>& b) { put_le32(&b[16], 17); }, "17 chunks"},
    {"chunk_past_end", [](std::vector<uint8_t>& b) { put_le32(&b[k_header_size + 8], 0x100000); }, "inside the file"},
    {"chunk_unaligned",
     [](std::vector<uint8_t>& b) { put_le32(&b[k_header_size + 4], get_le32(&b[k_header_size + 4]) + 4); },
     "not aligned"},
    {"chunks_overlap",
     [](std::vector<uint8_t>& b) { put_le32(&b[k_header_size + 16], get_le32(&b[k_header_size + 4])); }, "overlap"},
    {"count_past_chunk", [](std::vector<uint8_t>& b) { put_le32(&b[chunk_at(b, k_tag_node)], 1000); }, "the chunk has"},
    {"child_index_outside", [](std::vector<uint8_t>& b) { put_le32(&b[sound_at(b) + k_node_record + 64], 1000); },
     "outside the table"},
    {"media_offset_outside", [](std::vector<uint8_t>& b) { put_le32(&b[chunk_at(b, k_tag_mdia) + 8], 64); },
     "outside the media chunk"},
    {"unknown_bus", [](std::vector<uint8_t>& b) { put_le32(&b[sound_at(b) + 12], 0xDEADBEEF); }, "DEADBEEF"},
    {"nan_volume",
     [](std::vector<uint8_t>& b) { put_le_f32(&b[sound_at(b) + 16], std::numeric_limits<float>::quiet_NaN()); },
     "not finite"},
    {"curve_one_point", [](std::vector<uint8_t>& b) { put_le32(&b[chunk_at(b, k_tag_curv) + 12], 1); }, "1 points"},
    {"curve_x_not_increasing", [](std::vector<uint8_t>& b) { put_le_f32(&b[chunk_at(b, k_tag_curv) + 24], 0); },
     "does not increase"},
    {"rate_zero", [](std::vector<uint8_t>& b) { put_le32(&b[blob_at(b) + 8], 0); }, "rate 0"},
    {"data_size_disagrees", [](std::vector<uint8_t>& b) { put_le32(&b[blob_at(b) + 12], 481); }, "do not make"},
    {"three_channels", [](std::vector<uint8_t>& b) { b[blob_at(b) + 7] = 3; }, "3 channels"},
    {"loop_outside",
     [](std::vector<uint8_t>& b) {
         put_le32(&b[blob_at(b) + 16], 10);
         put_le32(&b[blob_at(b) + 20], 500);
     },
     "loop 10-500"},
    {"marker_past_end", [](std::vector<uint8_t>& b) { put_le32(&b[blob_at(b) + k_media_header_size], 480); },
     "past its"},
    {"label_without_terminator",
     [](std::vector<uint8_t>& b) { std::memset(&b[blob_at(b) + k_media_header_size + 4], 'a', 64); }, "no terminator"},
};

class bank_refused : public engine_fixture, public ::testing::WithParamInterface<malformed> {};

TEST_P(bank_refused, registers_nothing_and_says_why)
{
    start();
    std::vector<uint8_t> bytes = audiobank_write(small_bank());
    GetParam().corrupt(bytes);
    const debug_error_capture errors;
    EXPECT_EQ(load_as(k_bank, bytes), AK_Fail);
    EXPECT_NE(errors.lines.find(GetParam().reason), std::string::npos) << errors.lines;
    ASSERT_EQ(AK::SoundEngine::RegisterGameObj(5, "5"), AK_Success);
    EXPECT_EQ(AK::SoundEngine::PostEvent(k_event, 5), 0u);
    // The intact bank still loads afterwards: nothing was left behind.
    EXPECT_EQ(load_as(k_bank, audiobank_write(small_bank())), AK_Success);
}

INSTANTIATE_TEST_SUITE_P(malformed_banks, bank_refused, ::testing::ValuesIn(k_malformed), row_name<&malformed::name>());

TEST_F(engine_fixture, a_container_that_contains_itself_is_refused)
{
    start();
    audiobank b = small_bank();
    audiobank_node other;
    other.id = 0x4002;
    other.kind = node_kind::sequence;
    other.children = {{k_random, 1}};
    b.nodes[1].children.push_back({0x4002, 1});
    b.nodes.push_back(other);
    const debug_error_capture errors;
    EXPECT_EQ(load_as(k_bank, audiobank_write(b)), AK_Fail);
    EXPECT_NE(errors.lines.find("contains itself"), std::string::npos) << errors.lines;
}

TEST_F(engine_fixture, a_bank_using_a_bus_of_an_init_bank_not_loaded_names_the_id)
{
    start();
    const debug_error_capture errors;
    EXPECT_EQ(load(bank_bytes(sample_banks(), "test_boot")), AK_Fail);
    char id[16];
    std::snprintf(id, sizeof id, "%08X", AK::SoundEngine::GetIDFromString("Volume_0"));
    EXPECT_NE(errors.lines.find(id), std::string::npos) << errors.lines;
}

// The stream device's faults each end the load with one callback of 2 and
// the file closed after its last transfer.
struct device_fault {
    const char* name;
    void (*arm)(audio_table_io& io, AkBankID bank);
};

const device_fault k_faults[] = {
    {"read_refused", [](audio_table_io& io, AkBankID bank) { io.refuse_read(bank, 1); }},
    {"completion_fails", [](audio_table_io& io, AkBankID bank) { io.fail_read(bank, 0); }},
    {"first_read_refused", [](audio_table_io& io, AkBankID bank) { io.refuse_read(bank, 0); }},
};

class bank_device_fault : public engine_fixture, public ::testing::WithParamInterface<device_fault> {};

TEST_P(bank_device_fault, fails_the_load_once_and_closes_after_the_transfers)
{
    start();
    const std::vector<audiobank_output> banks = sample_banks();
    ASSERT_EQ(load(bank_bytes(banks, "Init")), AK_Success);
    const std::vector<uint8_t>& boot = bank_bytes(banks, "test_boot");
    const AkBankID id = AK::SoundEngine::GetIDFromString("test_boot");
    io.add(id, boot);
    GetParam().arm(io, id);
    int calls = 0;
    bank_result r;
    auto counting = [](AkBankID, const void*, AKRESULT result, AkMemPoolId, void* cookie) {
        auto* p = static_cast<std::pair<bank_result*, int*>*>(cookie);
        p->first->done = true;
        p->first->result = result;
        ++*p->second;
    };
    std::pair<bank_result*, int*> cookie{&r, &calls};
    ASSERT_EQ(AK::SoundEngine::LoadBank(id, counting, &cookie, AK_INVALID_POOL_ID), AK_Success);
    wait_for(r);
    // Anything late would come with the next load's notices.
    EXPECT_EQ(load(bank_bytes(sample_banks(), "Init")), AK_BankAlreadyLoaded);
    EXPECT_EQ(r.result, AK_Fail);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(io.open_files(), 0u);
    EXPECT_EQ(io.closes_with_transfers_in_flight(), 0u);
}

INSTANTIATE_TEST_SUITE_P(faults, bank_device_fault, ::testing::ValuesIn(k_faults), row_name<&device_fault::name>());

TEST_F(engine_fixture, reads_complete_on_the_device_thread_with_the_io_settings_and_a_delay)
{
    start();
    io.set_delay_ms(40);
    ASSERT_EQ(AK::SoundEngine::SetBankLoadIOSettings(1048.576f, 100), AK_Success);
    const std::vector<audiobank_output> banks = sample_banks();
    ASSERT_EQ(load(bank_bytes(banks, "Init")), AK_Success);
    ASSERT_EQ(load(bank_bytes(banks, "test_boot")), AK_Success);
    // test_boot is two granules of 32,768 bytes: the last read is the rest.
    EXPECT_EQ(io.reads(), 3u);
    EXPECT_EQ(io.completions_on_device_thread(), 3u);
    EXPECT_EQ(io.last_priority(), 100);
    const double last = static_cast<double>(bank_bytes(banks, "test_boot").size() - 32768);
    EXPECT_NEAR(io.last_deadline_ms(), last / 1048.576, 0.01);
}

TEST_F(engine_fixture, a_bank_into_a_pool_too_small_fails_with_the_pool_unchanged)
{
    start();
    const std::vector<audiobank_output> banks = sample_banks();
    ASSERT_EQ(load(bank_bytes(banks, "Init")), AK_Success);
    std::vector<uint8_t> block(16 * 1024);
    const AkMemPoolId pool = AK::MemoryMgr::CreatePool(block.data(), 16 * 1024, 16 * 1024, 9);
    ASSERT_GE(pool, 0);
    const int64_t free_before = audio_pool_free_bytes(pool);
    EXPECT_EQ(load(bank_bytes(banks, "test_boot"), pool), AK_Fail);
    EXPECT_EQ(audio_pool_free_bytes(pool), free_before);

    // A pool that holds it: the bank's bytes come from the pool, and go
    // back on unload.
    std::vector<uint8_t> big(256 * 1024);
    const AkMemPoolId roomy = AK::MemoryMgr::CreatePool(big.data(), 256 * 1024, 256 * 1024, 9);
    const int64_t roomy_free = audio_pool_free_bytes(roomy);
    EXPECT_EQ(load(bank_bytes(banks, "test_boot"), roomy), AK_Success);
    EXPECT_LT(audio_pool_free_bytes(roomy), roomy_free - 48000);
    EXPECT_EQ(unload(AK::SoundEngine::GetIDFromString("test_boot")), AK_Success);
    EXPECT_EQ(audio_pool_free_bytes(roomy), roomy_free);
}

TEST_F(engine_fixture, pools_end_at_32)
{
    start();
    std::vector<uint8_t> block(64 * 33);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(AK::MemoryMgr::CreatePool(&block[64 * i], 64, 64, 9), i);
    }
    EXPECT_EQ(AK::MemoryMgr::CreatePool(&block[64 * 32], 64, 64, 9), AK_INVALID_POOL_ID);
    EXPECT_EQ(AK::MemoryMgr::CreatePool(nullptr, 64, 64, 9), AK_INVALID_POOL_ID);
}

TEST_F(engine_fixture, an_init_bank_in_use_by_another_bank_stays_loaded)
{
    start();
    const std::vector<audiobank_output> banks = sample_banks();
    ASSERT_EQ(load(bank_bytes(banks, "Init")), AK_Success);
    ASSERT_EQ(load(bank_bytes(banks, "test_boot")), AK_Success);
    const debug_error_capture errors;
    EXPECT_EQ(unload(AK::SoundEngine::GetIDFromString("Init")), AK_Fail);
    EXPECT_NE(errors.lines.find("still uses"), std::string::npos) << errors.lines;
    EXPECT_EQ(unload(AK::SoundEngine::GetIDFromString("test_boot")), AK_Success);
    EXPECT_EQ(unload(AK::SoundEngine::GetIDFromString("Init")), AK_Success);
}

std::vector<std::string> g_order;

TEST_F(engine_fixture, unloading_a_playing_bank_ends_its_posts_first)
{
    start();
    const std::vector<audiobank_output> banks = sample_banks();
    ASSERT_EQ(load(bank_bytes(banks, "Init")), AK_Success);
    ASSERT_EQ(load(bank_bytes(banks, "test_boot")), AK_Success);
    ASSERT_EQ(AK::SoundEngine::RegisterGameObj(9, "9"), AK_Success);
    g_order.clear();
    const AkPlayingID id = AK::SoundEngine::PostEvent(
        AK::SoundEngine::GetIDFromString("test_tone"), 9, AK_EndOfEvent,
        [](AkCallbackType, AkCallbackInfo*) { g_order.emplace_back("end"); }, nullptr);
    ASSERT_NE(id, 0u);
    render(1024);
    bank_result r;
    ASSERT_EQ(AK::SoundEngine::UnloadBank(
                  AK::SoundEngine::GetIDFromString("test_boot"), nullptr,
                  [](AkBankID, const void*, AKRESULT result, void* cookie) {
                      g_order.emplace_back(result == AK_Success ? "unloaded" : "failed");
                      static_cast<bank_result*>(cookie)->done = true;
                  },
                  &r),
              AK_Success);
    wait_for(r);
    EXPECT_EQ(g_order, (std::vector<std::string>{"end", "unloaded"}));
    EXPECT_EQ(unload(AK::SoundEngine::GetIDFromString("test_boot")), AK_Fail);
    EXPECT_EQ(AK::SoundEngine::PostEvent(AK::SoundEngine::GetIDFromString("test_tone"), 9), 0u);
}

}  // namespace
