// The player profile end to end: the real load and save threads, the real
// file in a data folder of the test's own (XDG_DATA_HOME), the game-state
// stack deciding when a save may run.
#include "game/gamewide/player_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content_write/profile_write.h"
#include "game/controls/control_bindings.h"
#include "game/gameplay/horde_mode/horde_mode.h"
#include "game/gamesave/savegame_files.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/gameplay_state.h"
#include "game/interface/player_options.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/stats/stats.h"
#include "lib/jolib/util/threads/thread.h"
#include "support/byte_image.h"
#include "support/debug_capture.h"

namespace {

class profile_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = std::filesystem::temp_directory_path() /
               ("skyline_profile_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(data);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        folder = data / SAVE_FOLDER_NAME;
        thread_table_init(nullptr, nullptr);
        multi_session_set_current(nullptr);
        coop_settings_reset();
        horde_mode_set_on(false);
        stats_reset_record();
        set_top(GAME_STATE_IN_GAME);
    }
    void TearDown() override
    {
        profile_shutdown();
        savegame_set_write_hook(nullptr);
        game_state_reset();
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(data);
    }

    static void set_top(game_state_id id)
    {
        game_state_reset();
        game_state_register(id, game_state_callbacks{}, false);
        game_state_push(id);
        game_state_process(0);
    }
    // Completes whatever operation runs, waiting for its thread.
    static void settle()
    {
        while (profile_busy()) {
            thread_wait(profile_io_thread());
            profile_update();
        }
    }
    // One main-loop pass, and the operation it started.
    static void pass()
    {
        profile_update();
        settle();
    }
    static void start()
    {
        profile_reload_for_user();
        settle();
    }

    void put(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> get(const std::string& name) const
    {
        std::ifstream in(folder / name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::vector<uint8_t> live()
    {
        const player_profile* const p = profile_get();
        return std::vector<uint8_t>(p->image, p->image + PROFILE_SIZE);
    }

    std::filesystem::path data;
    std::filesystem::path folder;
};

// Offsets of the file as the layout table gives them, written out here
// rather than taken from the reader.
namespace layout {
constexpr size_t page_used = 12288, block_size = 12296, reference = 12304, save_time = 12312;
constexpr size_t valid = 12320, requested = 12321, dirty = 12322, bindings_version = 12324, key_count = 12328,
                 second_count = 12332, keys = 12336, seconds = 15556;
constexpr size_t block = 8192;  // then, within the block:
constexpr size_t version = 0, mark = 8, join = 16, friendly = 20, horde = 24, options = 192;
}  // namespace layout

TEST_F(profile_test, first_run_writes_a_default_profile_once_the_title_screen_is_on_top)
{
    start();
    EXPECT_TRUE(profile_is_valid(profile_get()));
    EXPECT_TRUE(profile_save_requested(profile_get()));
    EXPECT_FALSE(std::filesystem::exists(folder / PROFILE_FILE_NAME));

    pass();  // in game: no save
    EXPECT_FALSE(std::filesystem::exists(folder / PROFILE_FILE_NAME));

    set_top(GAME_STATE_TITLE);
    pass();
    const std::vector<uint8_t> file = get(PROFILE_FILE_NAME);
    ASSERT_EQ(file.size(), 16920u);
    EXPECT_EQ(peek<uint32_t>(file, layout::block + layout::version), 17u);
    EXPECT_EQ(peek<uint32_t>(file, layout::block_size), 328u);
    EXPECT_EQ(peek<uint64_t>(file, layout::block + layout::mark), 321u);
    EXPECT_EQ(file[layout::requested], 1);
    EXPECT_EQ(peek<uint64_t>(file, layout::reference), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder / PROFILE_DAMAGED_FILE_NAME));
    EXPECT_FALSE(profile_save_requested(profile_get()));

    // Nothing left to save.
    pass();
    EXPECT_FALSE(profile_busy());
}

TEST_F(profile_test, golden_image_field_by_field_and_read_back_equal)
{
    start();
    // Known values in every field the profile writes.
    profile_stats_writer writer;
    profile_stats_begin(&writer, profile_get());
    const std::vector<uint8_t> small = {1, 2, 3};
    std::vector<uint8_t> big(255, 0x5C);
    ASSERT_TRUE(profile_stats_append(&writer, small.data(), 3));
    for (int i = 0; i < 16; ++i) {  // 16 x 256 bytes: the last one starts page 1
        ASSERT_TRUE(profile_stats_append(&writer, big.data(), 255));
    }
    coop_join_type_set(2);
    coop_friendly_fire_set(0);
    horde_mode_record* const horde = horde_mode_record_get();
    for (uint32_t i = 0; i < 160; ++i) {
        horde->rows[i / 16][i % 16] = static_cast<uint8_t>(i + 7);
    }
    horde->value = 0x0102030405060708ull;
    player_options_record options;
    for (uint32_t i = 0; i < PLAYER_OPTIONS_RECORD_SIZE; ++i) {
        options.bytes[i] = static_cast<uint8_t>(200 - i);
    }
    player_options_apply(&options);
    control_key_binding keys[CONTROL_KEY_BINDINGS];
    control_second_binding seconds[CONTROL_SECOND_BINDINGS];
    for (uint32_t i = 0; i < CONTROL_KEY_BINDINGS; ++i) {
        keys[i] = control_key_binding{i, {i * 4, i * 4 + 1, i * 4 + 2, i * 4 + 3}};
    }
    for (uint32_t i = 0; i < CONTROL_SECOND_BINDINGS; ++i) {
        seconds[i] = control_second_binding{i, {{i, 1}, {i, 2}, {i, 3}, {i, 4}}, 1000 + i};
    }
    controls_apply_binding_snapshot(keys, CONTROL_KEY_BINDINGS, seconds, CONTROL_SECOND_BINDINGS);
    profile_store_current_bindings();
    profile_set_save_time(profile_get(), 1234);

    const int64_t before = os_calendar_time();
    ASSERT_TRUE(profile_request_save());
    settle();
    const std::vector<uint8_t> file = get(PROFILE_FILE_NAME);
    ASSERT_EQ(file.size(), 16920u);
    const int64_t saved_at = peek<int64_t>(file, layout::save_time);
    EXPECT_GE(saved_at, before);
    EXPECT_LE(saved_at, os_calendar_time());

    std::vector<uint8_t> expected(16920, 0);
    expected[0] = 3;
    std::memcpy(&expected[1], small.data(), 3);
    size_t at = 4;
    for (int i = 0; i < 15; ++i, at += 256) {
        expected[at] = 255;
        std::memset(&expected[at + 1], 0x5C, 255);
    }
    expected[4096] = 255;
    std::memset(&expected[4097], 0x5C, 255);
    poke<uint32_t>(expected, layout::page_used, 4 + 15 * 256);
    poke<uint32_t>(expected, layout::page_used + 4, 256);
    poke<uint32_t>(expected, layout::block + layout::version, 17);
    poke<uint64_t>(expected, layout::block + layout::mark, 321);
    poke<int32_t>(expected, layout::block + layout::join, 2);
    poke<int32_t>(expected, layout::block + layout::friendly, 0);
    for (uint32_t i = 0; i < 160; ++i) {
        expected[layout::block + layout::horde + i] = static_cast<uint8_t>(i + 7);
    }
    poke<uint64_t>(expected, layout::block + layout::horde + 160, 0x0102030405060708ull);
    for (uint32_t i = 0; i < 132; ++i) {
        expected[layout::block + layout::options + i] = static_cast<uint8_t>(200 - i);
    }
    poke<uint32_t>(expected, layout::block + layout::options, 5);
    poke<uint32_t>(expected, layout::block_size, 328);
    poke<int64_t>(expected, layout::save_time, saved_at);
    expected[layout::valid] = 1;
    expected[layout::requested] = 1;
    expected[layout::dirty] = 0;
    poke<uint32_t>(expected, layout::bindings_version, 5);
    poke<uint32_t>(expected, layout::key_count, 161);
    poke<uint32_t>(expected, layout::second_count, 34);
    for (uint32_t i = 0; i < 161; ++i) {
        for (uint32_t w = 0; w < 5; ++w) {
            poke<uint32_t>(expected, layout::keys + i * 20 + w * 4, w == 0 ? i : i * 4 + w - 1);
        }
    }
    for (uint32_t i = 0; i < 34; ++i) {
        const size_t entry = layout::seconds + i * 40;
        poke<uint32_t>(expected, entry, i);
        for (uint32_t p = 0; p < 4; ++p) {
            poke<uint32_t>(expected, entry + 4 + p * 8, i);
            poke<uint32_t>(expected, entry + 8 + p * 8, p + 1);
        }
        poke<uint32_t>(expected, entry + 36, 1000 + i);
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(file[i], expected[i]) << "byte " << i;
    }

    // Reading it back gives the profile that was saved.
    std::vector<uint8_t> saved = live();
    saved[layout::requested] = 1;  // cleared in memory once the save started; the file keeps it
    coop_settings_reset();
    horde->value = 0;
    start();
    EXPECT_EQ(live(), saved);
    EXPECT_EQ(coop_join_type_get(), 2);
    EXPECT_EQ(coop_friendly_fire_get(), 0);
    EXPECT_EQ(horde_mode_record_get()->value, 0x0102030405060708ull);
    EXPECT_EQ(stats_entries_read(), 17u);
}

// Old blocks: version 16 and 15 convert the same way.
class profile_conversion_test : public profile_test, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(profile_conversion_test, old_block_moves_into_the_current_layout)
{
    profile_desc old;
    old.block_version = GetParam();
    old.old_block_tail.resize(864);
    for (size_t i = 0; i < old.old_block_tail.size(); ++i) {
        old.old_block_tail[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    old.join_type = 2;
    old.friendly_fire = 0;
    for (uint32_t i = 0; i < 168; ++i) {
        old.horde[i] = static_cast<uint8_t>(0xA0 + i);
    }
    const std::vector<uint8_t> image = profile_write_image(old);
    put(PROFILE_FILE_NAME, image);
    start();

    const std::vector<uint8_t> now = live();
    EXPECT_EQ(peek<uint32_t>(now, layout::block + layout::version), 17u);
    EXPECT_EQ(peek<uint64_t>(now, layout::block + layout::mark), 321u);
    EXPECT_EQ(coop_join_type_get(), 2);
    EXPECT_EQ(coop_friendly_fire_get(), 0);
    uint8_t horde[HORDE_MODE_RECORD_SIZE];
    horde_mode_record_store(horde);
    EXPECT_EQ(std::memcmp(horde, image.data() + layout::block + 136, 168), 0);
    // Old bytes 4-867 at 192 onward, then four zeros: up to byte 1,060.
    EXPECT_EQ(std::memcmp(now.data() + layout::block + 192, image.data() + layout::block + 4, 864), 0);
    EXPECT_EQ(peek<uint32_t>(now, layout::block + 1056), 0u);

    set_top(GAME_STATE_INGAME_MENU);
    pass();
    const std::vector<uint8_t> file = get(PROFILE_FILE_NAME);
    ASSERT_EQ(file.size(), 16920u);
    EXPECT_EQ(peek<uint32_t>(file, layout::block + layout::version), 17u);
    EXPECT_EQ(peek<int32_t>(file, layout::block + layout::join), 2);
    EXPECT_FALSE(std::filesystem::exists(folder / PROFILE_DAMAGED_FILE_NAME));
}

INSTANTIATE_TEST_SUITE_P(versions, profile_conversion_test, ::testing::Values(15u, 16u),
                         [](const ::testing::TestParamInfo<uint32_t>& param_info) {
                             return "version_" + std::to_string(param_info.param);
                         });

TEST_F(profile_test, damaged_block_version_shows_the_dialog_once_and_is_kept_aside)
{
    profile_desc damaged;
    damaged.block_version = 3;
    damaged.join_type = 2;
    const std::vector<uint8_t> image = profile_write_image(damaged);
    put(PROFILE_FILE_NAME, image);

    debug_error_capture errors;
    ::testing::internal::CaptureStderr();
    start();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    size_t dialogs = 0;
    for (size_t at = printed.find("dialog: DAMAGED GAMER PROFILE STATS"); at != std::string::npos;
         at = printed.find("dialog: DAMAGED GAMER PROFILE STATS", at + 1)) {
        ++dialogs;
    }
    EXPECT_EQ(dialogs, 1u);
    EXPECT_EQ(std::count(errors.lines.begin(), errors.lines.end(), '\n'), 1);
    EXPECT_NE(errors.lines.find((folder / PROFILE_FILE_NAME).string()), std::string::npos);

    // The block is reset; the rest of the file stays as read.
    EXPECT_EQ(profile_block_version(profile_get()), 17u);
    EXPECT_EQ(coop_join_type_get(), 1);
    EXPECT_TRUE(profile_options_dirty(profile_get()));
    EXPECT_EQ(profile_options_bits(profile_get()) & PROFILE_OPTION_RESET_MARK, PROFILE_OPTION_RESET_MARK);

    set_top(GAME_STATE_TITLE);
    pass();
    EXPECT_EQ(get(PROFILE_DAMAGED_FILE_NAME), image);
    EXPECT_EQ(peek<uint32_t>(get(PROFILE_FILE_NAME), layout::block + layout::version), 17u);

    // Only the first save moves the file aside.
    ASSERT_TRUE(profile_request_save());
    settle();
    EXPECT_EQ(get(PROFILE_DAMAGED_FILE_NAME), image);
}

TEST_F(profile_test, short_file_gives_the_defaults_is_reported_once_and_kept_aside)
{
    profile_desc cut;
    cut.file_size = 100;
    const std::vector<uint8_t> image = profile_write_image(cut);
    put(PROFILE_FILE_NAME, image);

    debug_error_capture errors;
    start();
    EXPECT_EQ(std::count(errors.lines.begin(), errors.lines.end(), '\n'), 1);
    EXPECT_TRUE(profile_is_valid(profile_get()));
    EXPECT_TRUE(profile_save_requested(profile_get()));
    EXPECT_EQ(profile_block_version(profile_get()), 17u);

    set_top(GAME_STATE_TITLE);
    pass();
    EXPECT_EQ(get(PROFILE_DAMAGED_FILE_NAME), image);
    EXPECT_EQ(get(PROFILE_FILE_NAME).size(), 16920u);
    EXPECT_EQ(std::count(errors.lines.begin(), errors.lines.end(), '\n'), 1);

    // A longer file is damaged in the same way.
    std::vector<uint8_t> longer = profile_write_image(profile_desc{});
    longer.push_back(0);
    put(PROFILE_FILE_NAME, longer);
    start();
    EXPECT_EQ(std::count(errors.lines.begin(), errors.lines.end(), '\n'), 2);
}

TEST_F(profile_test, bindings_are_applied_only_with_the_exact_counts)
{
    struct row {
        uint32_t version, keys, seconds;
        bool applied;
    };
    for (const row r :
         {row{5, 161, 34, true}, row{5, 160, 34, false}, row{5, 161, 33, false}, row{4, 161, 34, false}}) {
        SCOPED_TRACE(r.keys);
        profile_desc desc;
        desc.bindings_version = r.version;
        desc.key_count = r.keys;
        desc.second_count = r.seconds;
        desc.binding_value = 9;
        put(PROFILE_FILE_NAME, profile_write_image(desc));
        start();
        const uint32_t before = controls_binding_snapshots_applied();
        profile_apply_bindings();
        EXPECT_EQ(controls_binding_snapshots_applied() - before, r.applied ? 1u : 0u);
    }
    // The controls place entries by their own index, skipping one out of
    // range.
    control_key_binding keys[CONTROL_KEY_BINDINGS];
    control_second_binding seconds[CONTROL_SECOND_BINDINGS];
    uint32_t key_count = 0;
    uint32_t second_count = 0;
    controls_get_current_bindings(keys, &key_count, seconds, &second_count);
    keys[0] = control_key_binding{161, {77, 77, 77, 77}};
    keys[1] = control_key_binding{5, {8, 8, 8, 8}};
    seconds[0] = control_second_binding{0xFFFFFFFFu, {}, 66};
    controls_apply_binding_snapshot(keys, 2, seconds, 1);
    controls_get_current_bindings(keys, &key_count, seconds, &second_count);
    EXPECT_EQ(keys[5].values[0], 8u);
    for (uint32_t i = 0; i < CONTROL_KEY_BINDINGS; ++i) {
        EXPECT_NE(keys[i].values[0], 77u);
    }
    for (uint32_t i = 0; i < CONTROL_SECOND_BINDINGS; ++i) {
        EXPECT_NE(seconds[i].value, 66u);
    }
}

TEST_F(profile_test, stats_page_claiming_more_than_a_page_reads_as_empty_and_is_rewritten)
{
    profile_desc desc;
    desc.stats_entries = {{1, 2}, {3}};
    desc.page_used_override[0] = 5000;
    put(PROFILE_FILE_NAME, profile_write_image(desc));
    start();
    EXPECT_EQ(stats_entries_read(), 0u);
    EXPECT_EQ(peek<uint32_t>(live(), layout::page_used), 0u);
    EXPECT_TRUE(profile_options_dirty(profile_get()));

    // An entry running past the count ends the walk too.
    desc.page_used_override[0] = 4;
    put(PROFILE_FILE_NAME, profile_write_image(desc));
    start();
    EXPECT_EQ(stats_entries_read(), 1u);
}

TEST_F(profile_test, join_type_and_friendly_fire_outside_their_range_take_the_default)
{
    profile_desc desc;
    desc.join_type = 7;
    desc.friendly_fire = -1;
    put(PROFILE_FILE_NAME, profile_write_image(desc));
    coop_join_type_set(0);
    coop_friendly_fire_set(2);
    start();
    EXPECT_EQ(coop_join_type_get(), 1);
    EXPECT_EQ(coop_friendly_fire_get(), 1);
}

TEST_F(profile_test, save_requested_during_a_load_waits_for_it_and_for_an_allowed_state)
{
    put(PROFILE_FILE_NAME, profile_write_image(profile_desc{}));
    profile_reload_for_user();
    ASSERT_TRUE(profile_busy());
    EXPECT_FALSE(profile_request_save());  // busy
    EXPECT_FALSE(profile_load_start());    // deferred
    thread_wait(profile_io_thread());
    profile_update();  // completes the load
    EXPECT_FALSE(profile_busy());
    profile_update();  // the deferred load
    ASSERT_TRUE(profile_busy());
    settle();

    // The file carries save requested: in game nothing is written.
    std::filesystem::remove(folder / PROFILE_FILE_NAME);
    pass();
    EXPECT_FALSE(std::filesystem::exists(folder / PROFILE_FILE_NAME));
    horde_mode_set_on(true);
    pass();
    EXPECT_EQ(get(PROFILE_FILE_NAME).size(), 16920u);
}

TEST_F(profile_test, save_stopped_before_the_rename_leaves_the_old_file_for_the_next_load)
{
    profile_desc desc;
    desc.join_type = 2;
    const std::vector<uint8_t> image = profile_write_image(desc);
    put(PROFILE_FILE_NAME, image);
    start();
    coop_join_type_set(0);
    savegame_set_write_hook([](const char*) { return false; });
    ASSERT_TRUE(profile_request_save());
    settle();
    savegame_set_write_hook(nullptr);
    EXPECT_EQ(get(PROFILE_FILE_NAME), image);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    coop_settings_reset();
    start();
    EXPECT_EQ(coop_join_type_get(), 2);
}

TEST_F(profile_test, shutdown_and_update_are_safe_when_nothing_started)
{
    profile_shutdown();
    profile_update();
    profile_shutdown();
    EXPECT_FALSE(profile_busy());
}

}  // namespace
