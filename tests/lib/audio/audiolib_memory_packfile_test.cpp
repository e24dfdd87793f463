#include "lib/audio/audiolib_memory_packfile.h"

#include <gtest/gtest.h>

#include <vector>

#include "lib/audio/audiolib_language.h"
#include "lib/audio/audiolib_soundbank.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/memory/mempool.h"
#include "support/packfile_dir.h"

namespace {

class audiolib_memory_files : public packfile_dir_test {
protected:
    void TearDown() override
    {
        audiolib_memory_packfile_release();
        audiolib_language_select(0);
        packfile_dir_test::TearDown();
    }

    void write_soundboot()
    {
        packfile_write_options options;
        options.condensed = true;
        options.compressed = true;
        write_archive("soundboot.vpp_pc",
                      {{"Init.bnk_pc", {1, 2, 3, 4}},
                       {"Voc_FR.bnk_pc", {5, 6, 7}},
                       {"music_media.bnk_pc", std::vector<uint8_t>(3000, 9)}},
                      options);
    }

    std::vector<uint8_t> storage = std::vector<uint8_t>(256 * 1024);
    mempool pool{storage.data(), storage.size(), "soundboot", 16, 0};
};

TEST_F(audiolib_memory_files, files_are_found_without_extension_or_case)
{
    write_soundboot();
    EXPECT_FALSE(audiolib_memory_packfile_ready());
    ASSERT_TRUE(audiolib_memory_packfile_register("soundboot.vpp_pc", &pool));
    ASSERT_TRUE(audiolib_memory_packfile_ready());
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(audiolib_memory_packfile_find("MUSIC_MEDIA", &data, &size));
    EXPECT_EQ(size, 3000u);
    EXPECT_EQ(data[2999], 9);
    cfile_handle* file = audiolib_memory_packfile_open("init.whatever");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(cfile_length(file), 4u);
    cfile_close(file);
    EXPECT_EQ(audiolib_memory_packfile_open("absent"), nullptr);
}

TEST_F(audiolib_memory_files, reads_are_bounded_by_the_entry_and_follow_the_language)
{
    write_soundboot();
    ASSERT_TRUE(audiolib_memory_packfile_register("soundboot.vpp_pc", &pool));
    audiolib_soundbank_data init{};
    std::snprintf(init.name, sizeof(init.name), "Init");
    uint8_t out[4] = {};
    EXPECT_TRUE(audiolib_memory_packfile_read(&init, 1, 3, out));
    EXPECT_EQ(out[0], 2);
    EXPECT_FALSE(audiolib_memory_packfile_read(&init, 2, 3, out));
    EXPECT_FALSE(audiolib_memory_packfile_read(&init, 5, 0, out));

    audiolib_soundbank_data voc{};
    std::snprintf(voc.name, sizeof(voc.name), "Voc");
    voc.bank_flags = AUDIOLIB_BANK_LOCALIZED;
    ASSERT_TRUE(audiolib_language_select(15));
    EXPECT_TRUE(audiolib_memory_packfile_read(&voc, 0, 3, out));
    EXPECT_EQ(out[2], 7);
}

TEST_F(audiolib_memory_files, release_and_register_again_builds_the_table_again)
{
    write_soundboot();
    ASSERT_TRUE(audiolib_memory_packfile_register("soundboot.vpp_pc", &pool));
    audiolib_memory_packfile_release();
    EXPECT_FALSE(audiolib_memory_packfile_ready());
    pool.release_all();
    ASSERT_TRUE(audiolib_memory_packfile_register("soundboot.vpp_pc", &pool));
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    EXPECT_TRUE(audiolib_memory_packfile_find("init", &data, &size));
    write_archive("plain.vpp_pc", {{"a.bnk_pc", {1}}});
    audiolib_memory_packfile_release();
    EXPECT_FALSE(audiolib_memory_packfile_register("plain.vpp_pc", &pool));  // not flagged for memory
}

}  // namespace
