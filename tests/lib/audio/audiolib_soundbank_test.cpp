#include "lib/audio/audiolib_soundbank.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audiolib_fixture.h"
#include "lib/audio/audiolib_settings.h"
#include "lib/jolib/util/hash/hash_functions.h"

namespace {

struct bank_row {
    std::string name;
    std::string id;
    std::string extra;  // more child elements
};

std::string bank_table(const std::vector<bank_row>& rows)
{
    std::string text = "<root><Table>";
    for (const bank_row& r : rows) {
        text += "<NewEntity><Name>" + r.name + "</Name><wwise_id>" + r.id + "</wwise_id>" + r.extra + "</NewEntity>";
    }
    return text + "</Table></root>";
}

// A media file: the 48-byte header with N at 24, then N entries from 32.
std::vector<uint8_t> media_file(uint32_t count, const std::vector<std::array<uint32_t, 4>>& entries, size_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    put(24, count);
    for (size_t k = 0; k < entries.size(); ++k) {
        for (int f = 0; f < 4; ++f) {
            put(32 + k * 16 + f * 4, entries[k][f]);
        }
    }
    return bytes;
}

std::vector<std::string> g_errors;
void collect_error(const char* text)
{
    g_errors.emplace_back(text);
}

class audiolib_banks : public audiolib_fixture {
protected:
    void SetUp() override
    {
        audiolib_fixture::SetUp();
        g_errors.clear();
        settings.error_text = collect_error;
    }

    // Writes the table and a small bank file for each bank.
    void write_banks(const std::vector<bank_row>& rows)
    {
        write_file("audio_banks.xtbl", bank_table(rows));
        for (const bank_row& r : rows) {
            write_file(r.name + ".bnk_pc", std::string("bank"));
        }
    }

    static audiolib_soundbank_data* bank(const char* name) { return audiolib_soundbank_find_by_name(name); }
    static int32_t list(const char* name) { return audiolib_soundbank_list_of(bank(name)->id); }
    static std::string hex(uint32_t id)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%08X", id);
        return text;
    }
};

const std::string no_media = "<streaming>False</streaming>";

// The table's id of a bank is the kit's id of its name, as the tool writes.
uint32_t id_of(const char* name)
{
    return fnv1_hash_nocase(name);
}
std::string id_text(const char* name)
{
    return std::to_string(id_of(name));
}

TEST_F(audiolib_banks, table_fields_read_as_the_table_writes_them)
{
    write_banks({{"Init", "1", no_media},
                 {"a", "12a", no_media},
                 {"b", "12.5", no_media},
                 {"c", "-7", no_media},
                 {"d", "4294967296", no_media},
                 {"e", "4294967295", "<streaming>false</streaming><voice>TRUE</voice>"},
                 {"f", id_text("f"), no_media + "<cacheable_pc>True</cacheable_pc><ram_bank_pc>true</ram_bank_pc>"}});
    write_file("e_media.bnk_pc", media_file(0, {}, 48));
    start();
    EXPECT_EQ(bank("a")->id, 0u);
    EXPECT_EQ(bank("b")->id, 12u);
    EXPECT_EQ(bank("c")->id, 0u);
    EXPECT_EQ(bank("d")->id, 0u);
    EXPECT_EQ(bank("e")->id, 4294967295u);
    EXPECT_EQ(bank("e")->has_media, 1);
    EXPECT_EQ(bank("e")->media_size, 48u);
    EXPECT_NE(bank("e")->bank_flags & AUDIOLIB_BANK_VOICE, 0);
    EXPECT_EQ(bank("f")->has_media, 0);
    EXPECT_NE(bank("f")->bank_flags & AUDIOLIB_BANK_CACHEABLE, 0);
    EXPECT_EQ(bank("f")->bank_flags & AUDIOLIB_BANK_RAM, 0);
    EXPECT_NE(bank("Init")->bank_flags & AUDIOLIB_BANK_INIT, 0);
    EXPECT_EQ(bank("Init")->state_flags, AUDIOLIB_BANK_RESIDENT | AUDIOLIB_BANK_LOAD_REQUESTED);
    EXPECT_FALSE(audiolib_soundbank_is_loadable(bank("Init")->id, false));
    EXPECT_TRUE(audiolib_soundbank_is_loadable(bank("f")->id, false));
    EXPECT_FALSE(audiolib_soundbank_is_loadable(bank("f")->id, true));
    EXPECT_EQ(audiolib_soundbank_request_load(777, -1), -102);
}

TEST_F(audiolib_banks, long_names_and_the_595th_bank_are_refused)
{
    std::vector<bank_row> rows{{"Init", "1", no_media}, {std::string(64, 'n'), "2", no_media}};
    for (uint32_t i = 0; i < AUDIOLIB_MAX_SOUNDBANKS; ++i) {
        rows.push_back({"bank" + std::to_string(i), std::to_string(100 + i), no_media});
    }
    write_banks(rows);
    start();
    EXPECT_EQ(audiolib_soundbank_count(), AUDIOLIB_MAX_SOUNDBANKS);
    EXPECT_EQ(g_errors.size(), 2u);
    EXPECT_EQ(g_errors[0], "Bump AUDIOLIB_MAX_SOUNDBANKS!\n");
    EXPECT_NE(bank("bank592"), nullptr);
    EXPECT_EQ(bank("bank593"), nullptr);
    EXPECT_EQ(bank(std::string(64, 'n').c_str()), nullptr);
}

TEST_F(audiolib_banks, missing_fields_and_bad_media_headers_fail_start_up)
{
    write_file("audio_banks.xtbl", "<root><Table><NewEntity><Name>Init</Name></NewEntity></Table></root>");
    EXPECT_EQ(audiolib_init(&settings), -1);
    audiolib_shutdown();

    struct row {
        const char* what;
        std::vector<uint8_t> media;
    };
    const row rows[] = {{"47 bytes", std::vector<uint8_t>(47, 0)}, {"N of 65,536", media_file(65536, {}, 64)}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        write_banks({{"Init", "1", no_media}, {"m", "2", "<load_at_boot>True</load_at_boot>"}});
        write_file("m_media.bnk_pc", r.media);
        EXPECT_EQ(audiolib_init(&settings), -1);
        audiolib_shutdown();
    }

    write_banks({{"Init", "1", no_media}});
    write_file("Init.bnk_pc", std::string());
    EXPECT_EQ(audiolib_init(&settings), -1);  // an empty bank file
    audiolib_shutdown();
}

TEST_F(audiolib_banks, resident_media_lookups_are_checked_against_their_file)
{
    write_banks({{"Init", "1", no_media}, {"m", "2", "<load_at_boot>True</load_at_boot>"}});
    write_file("m_media.bnk_pc", media_file(4,
                                            {{0x51, 2048, 0, 100},
                                             {0x52, 2048, 2048, 100},
                                             {0x53, 1000, 0, 100},   // not on a sector
                                             {0x54, 4096, 0, 300}},  // past the file's end
                                            4096 + 200));
    start();
    EXPECT_EQ(bank("m")->lookup_count, 4);
    EXPECT_EQ(audiolib_file_lookup_capacity(), 4u + AUDIOLIB_MAX_SOUNDBANKS);
    const v_wwise_gameside_file_lookup_data* whole = audiolib_file_lookup_find(2);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->whole_bank, 1);
    EXPECT_EQ(whole->byte_size, 4u);
    const v_wwise_gameside_file_lookup_data* side = audiolib_file_lookup_find(0x52);
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->block_sector, 1u);
    EXPECT_EQ(side->side_sectors, 1u);
    EXPECT_NE(audiolib_file_lookup_find(0x51), nullptr);
    EXPECT_EQ(audiolib_file_lookup_find(0x53), nullptr);
    EXPECT_EQ(audiolib_file_lookup_find(0x54), nullptr);
}

TEST_F(audiolib_banks, other_loads_wait_for_the_init_bank)
{
    write_banks({{"Init", id_text("Init"), no_media},
                 {"boot", id_text("boot"), no_media + "<load_at_boot>True</load_at_boot>"}});
    start();
    pass();
    EXPECT_EQ(take_log(), "SoundEngine::LoadBank(" + hex(id_of("Init")) + ", pool -1) -> 1\n");
    EXPECT_EQ(list("boot"), 1);
    pass();
    EXPECT_FALSE(has(take_log(), "LoadBank(" + hex(id_of("boot"))));
    ASSERT_TRUE(audio_recorder_deliver_bank(id_of("Init"), AK_Success));
    pass();  // the result is applied after the task's walk
    pass();  // Init: 3 -> 4
    pass();
    EXPECT_TRUE(audiolib_soundbank_init_loaded());
    EXPECT_EQ(list("Init"), 4);
    EXPECT_TRUE(has(take_log(), "LoadBank(" + hex(id_of("boot"))));
}

TEST_F(audiolib_banks, unload_requests_while_loading)
{
    write_banks({{"Init", id_text("Init"), no_media}, {"x", id_text("x"), no_media}, {"y", id_text("y"), no_media}});
    const uint32_t x = id_of("x");
    const uint32_t y = id_of("y");
    start();
    pass();
    ASSERT_TRUE(audio_recorder_deliver_bank(id_of("Init"), AK_Success));
    pass();
    pass();
    ASSERT_TRUE(audiolib_soundbank_init_loaded());
    take_log();

    // Before the kit confirms: UnloadBank at once, 3 -> 2; the late
    // confirmation is cleared in list 2.
    ASSERT_EQ(audiolib_soundbank_request_load(x, -1), 0);
    pass();
    ASSERT_EQ(list("x"), 3);
    ASSERT_EQ(audiolib_soundbank_request_unload(x), 0);
    pass();
    EXPECT_EQ(list("x"), 2);
    ASSERT_TRUE(audio_recorder_deliver_bank(x, AK_Success));
    pass();
    pass();
    EXPECT_EQ(bank("x")->state_flags & AUDIOLIB_BANK_LOADED, 0);
    EXPECT_EQ(list("x"), 2);
    ASSERT_TRUE(audio_recorder_deliver_bank(x, AK_Success));
    pass();
    pass();
    EXPECT_EQ(list("x"), 0);

    // After the confirmation: 3 -> 5 -> 2 in one walk, one UnloadBank.
    take_log();
    ASSERT_EQ(audiolib_soundbank_request_load(y, 7), 0);
    pass();
    ASSERT_TRUE(audio_recorder_deliver_bank(y, AK_Success));
    audiolib_callback_drain();
    ASSERT_EQ(audiolib_soundbank_request_load(y, 9), 0);  // loading: only the pool changes
    EXPECT_EQ(bank("y")->pool_id, 9);
    EXPECT_EQ(list("y"), 3);
    ASSERT_EQ(audiolib_soundbank_request_unload(y), 0);
    pass();
    EXPECT_EQ(list("y"), 2);
    const std::string log = take_log();
    const std::string unload = "UnloadBank(" + hex(y);
    EXPECT_TRUE(has(log, unload));
    EXPECT_EQ(log.find(unload), log.rfind(unload));
}

TEST_F(audiolib_banks, localized_names_carry_the_language)
{
    write_banks({{"Init", "1", no_media}, {"voc", "2", "<voice>True</voice>"}});
    write_file("voc_FR.bnk_pc", std::string("bank"));
    settings.language = 15;
    start();
    char name[AUDIOLIB_STREAM_NAME_SIZE];
    ASSERT_TRUE(audiolib_soundbank_file_name(name, sizeof(name), bank("voc")));
    EXPECT_STREQ(name, "voc_FR.bnk_pc");
    ASSERT_TRUE(audiolib_soundbank_media_name(name, sizeof(name), bank("voc")));
    EXPECT_STREQ(name, "voc_FR_media.bnk_pc");
    ASSERT_TRUE(audiolib_soundbank_media_base_name(name, sizeof(name), bank("voc")));
    EXPECT_STREQ(name, "voc_FR_media");
    char small[8];
    EXPECT_FALSE(audiolib_make_file_name(small, sizeof(small), "abcdef", "bnk_pc"));
    EXPECT_STREQ(small, "");
    EXPECT_FALSE(audiolib_soundbank_media_name_by_id(name, sizeof(name), 999));
    EXPECT_STREQ(name, "");
}

TEST_F(audiolib_banks, a_dlc_mount_and_unmount_leave_the_tables_as_before)
{
    write_banks({{"Init", id_text("Init"), no_media}});
    write_file("dlc1_audio_banks.xtbl", bank_table({{"d1", id_text("d1"), no_media}, {"d2", id_text("d2"), no_media}}));
    write_file("d1.bnk_pc", std::string("bank"));
    write_file("d2.bnk_pc", std::string("bank"));
    start();
    const uint32_t banks = audiolib_soundbank_count();
    const uint32_t lookups = audiolib_file_lookup_count();
    ASSERT_TRUE(audiolib_mount_dlc(1));
    EXPECT_EQ(audiolib_soundbank_count(), banks + 2);
    EXPECT_NE(audiolib_file_lookup_find(id_of("d1")), nullptr);

    // d1 is loading when the DLC goes: it is unloaded first.
    pass();
    ASSERT_TRUE(audio_recorder_deliver_bank(id_of("Init"), AK_Success));
    pass();
    pass();
    ASSERT_EQ(audiolib_soundbank_request_load(id_of("d1"), -1), 0);
    pass();
    ASSERT_EQ(list("d1"), 3);
    take_log();
    // The removal waits for the kit's results, which the test gives from
    // here while it runs: the late load result, then the unload result.
    bool removed = false;
    std::thread remover([&removed] { removed = audiolib_unmount_dlc(); });
    int delivered = 0;
    for (int i = 0; i < 5000 && delivered < 2; ++i) {
        if (audio_recorder_deliver_bank(id_of("d1"), AK_Success)) {
            ++delivered;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    remover.join();
    EXPECT_TRUE(removed);
    EXPECT_TRUE(has(take_log(), "UnloadBank(" + hex(id_of("d1"))));
    EXPECT_EQ(audiolib_soundbank_count(), banks);
    EXPECT_EQ(audiolib_file_lookup_count(), lookups);
    EXPECT_EQ(audiolib_file_lookup_find(id_of("d1")), nullptr);
    EXPECT_EQ(bank("d1"), nullptr);
    ASSERT_TRUE(audiolib_mount_dlc(1));
    EXPECT_NE(bank("d2"), nullptr);
}

}  // namespace
