#include "lib/audio/audiolib_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "audiolib_fixture.h"

namespace {

using audiolib_settings_file = audiolib_fixture;

std::vector<uint8_t> audio_info(const std::vector<std::pair<uint32_t, uint32_t>>& records)
{
    std::vector<uint8_t> bytes(16, 0);
    bytes[14] = static_cast<uint8_t>(records.size());
    bytes[15] = static_cast<uint8_t>(records.size() >> 8);
    for (const auto& [play, stop] : records) {
        for (uint32_t v : {play, stop}) {
            for (int i = 0; i < 4; ++i) {
                bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
            }
        }
    }
    return bytes;
}

TEST_F(audiolib_settings_file, settings_default_as_the_table_allows)
{
    start();
    EXPECT_EQ(audiolib_audio_settings_get().speed_of_sound, 0.0f);
    EXPECT_EQ(audiolib_audio_settings_get().doppler_multiplier, 0.0f);
    audiolib_shutdown();

    write_file("audio_settings.xtbl", "<root><Table><global_settings></global_settings></Table></root>");
    start();
    EXPECT_EQ(audiolib_audio_settings_get().speed_of_sound, 0.0f);
    EXPECT_EQ(audiolib_audio_settings_get().health_adjust_rate, 0.0f);
    EXPECT_EQ(audiolib_audio_settings_get().doppler_multiplier, 10.0f);
    audiolib_shutdown();

    write_file("audio_settings.xtbl",
               "<root><Table><global_settings><general_settings><Health_adjust_rate>0.9</Health_adjust_rate>"
               "</general_settings><Doppler_settings><Doppler_multiplier>4</Doppler_multiplier></Doppler_settings>"
               "</global_settings></Table></root>");
    start();
    EXPECT_FLOAT_EQ(audiolib_audio_settings_get().speed_of_sound, 343.5f);
    EXPECT_FLOAT_EQ(audiolib_audio_settings_get().health_adjust_rate, 0.9f);
    EXPECT_FLOAT_EQ(audiolib_audio_settings_get().doppler_multiplier, 4.0f);
}

TEST_F(audiolib_settings_file, listener_calls_wait_for_the_settings)
{
    const vector3 p{1, 2, 3};
    matrix33 m{};
    EXPECT_EQ(audiolib_set_listener(&p, nullptr), -1);
    EXPECT_EQ(audiolib_get_listener(nullptr, &m), -1);
    start();
    EXPECT_EQ(audiolib_get_listener(nullptr, &m), 0);
    EXPECT_EQ(m.uvec.z, -1.0f);
    EXPECT_EQ(m.fvec.y, 1.0f);
    EXPECT_EQ(audiolib_set_listener(&p, nullptr), 0);
    EXPECT_TRUE(audiolib_listener_within({1, 2, 4}, 1.0f));
    EXPECT_FALSE(audiolib_listener_within({1, 2, 5}, 1.0f));
}

TEST_F(audiolib_settings_file, audio_info_tables_merge_and_reset)
{
    write_file("audio_info.vad_pc", audio_info({}));
    write_file("dlc1_audio_info.vad_pc", audio_info({{10, 11}, {20, 21}}));
    start();
    EXPECT_EQ(audiolib_audio_info_capacity(), 50u);
    ASSERT_TRUE(audiolib_mount_dlc(1));
    EXPECT_EQ(audiolib_stop_event_of(10), 11u);
    ASSERT_TRUE(audiolib_unmount_dlc());
    EXPECT_EQ(audiolib_stop_event_of(10), 0u);
    audiolib_shutdown();

    write_file("audio_info.vad_pc", audio_info({{10, 1}, {10, 2}}));
    write_file("dlc1_audio_info.vad_pc", audio_info({{10, 99}, {30, 31}}));
    start();
    EXPECT_EQ(audiolib_stop_event_of(10), 1u);
    ASSERT_TRUE(audiolib_mount_dlc(1));
    EXPECT_EQ(audiolib_stop_event_of(10), 1u);
    EXPECT_EQ(audiolib_stop_event_of(30), 31u);
    ASSERT_TRUE(audiolib_unmount_dlc());
    EXPECT_EQ(audiolib_stop_event_of(30), 0u);
    EXPECT_EQ(audiolib_stop_event_of(10), 1u);
}

TEST_F(audiolib_settings_file, malformed_audio_info_files_are_refused)
{
    std::vector<uint8_t> good = audio_info({{1, 2}, {3, 4}});
    struct row {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> short_records = good;
    short_records.resize(good.size() - 1);
    std::vector<uint8_t> huge_count = good;
    huge_count[14] = 0xFF;
    huge_count[15] = 0xFF;
    const row rows[] = {
        {"header cut", std::vector<uint8_t>(15, 0)},
        {"records cut", short_records},
        {"count past the file", huge_count},
    };
    write_file("audio_info.vad_pc", audio_info({}));
    start();
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(audiolib_audio_info_merge(r.bytes.data(), r.bytes.size(), true, false));
        EXPECT_EQ(audiolib_stop_event_of(1), 0u);
    }
    EXPECT_TRUE(audiolib_audio_info_merge(good.data(), good.size(), true, false));
    EXPECT_EQ(audiolib_stop_event_of(3), 4u);
}

TEST_F(audiolib_settings_file, a_refused_base_file_still_makes_room_for_content_packages)
{
    write_file("audio_info.vad_pc", std::vector<uint8_t>(15, 0));
    std::vector<std::pair<uint32_t, uint32_t>> records;
    for (uint32_t i = 0; i < 60; ++i) {
        records.emplace_back(100 + i, 200 + i);
    }
    write_file("dlc1_audio_info.vad_pc", audio_info(records));
    start();
    EXPECT_EQ(audiolib_audio_info_capacity(), 50u);
    ASSERT_TRUE(audiolib_mount_dlc(1));
    EXPECT_EQ(audiolib_stop_event_of(149), 249u);
    EXPECT_EQ(audiolib_stop_event_of(150), 0u);  // the table is full
}

TEST_F(audiolib_settings_file, the_occlusion_list_holds_one_hundred_newest_first)
{
    start();
    for (uint32_t i = 0; i < 101; ++i) {
        const vector3 p{static_cast<float>(i), 0, 0};
        const uint32_t id = audiolib_sound_object_create(&p, 0);
        ASSERT_NE(id, 0u);
        ASSERT_EQ(audiolib_post_event(id, 0x77, nullptr, 0), 0);
    }
    EXPECT_EQ(audiolib_occlusion_list_count(), 100u);
    audiolib_occlusion_entry entry{};
    ASSERT_TRUE(audiolib_pop_nearby_object(&entry));
    EXPECT_EQ(entry.position.x, 99.0f);  // the 101st did not get in
    // Each listed object comes out once, and the list is then empty.
    std::vector<uint32_t> popped{entry.object_id};
    while (audiolib_pop_nearby_object(&entry)) {
        popped.push_back(entry.object_id);
    }
    std::sort(popped.begin(), popped.end());
    EXPECT_EQ(std::unique(popped.begin(), popped.end()), popped.end());
    EXPECT_EQ(popped.size(), 100u);
    EXPECT_EQ(audiolib_occlusion_list_count(), 0u);
}

TEST_F(audiolib_settings_file, the_environment_send_is_given_inside_the_box_only)
{
    start();
    audiolib_environment e{};
    e.box_min = {-1, -1, -1};
    e.box_max = {1, 1, 1};
    e.environment_bus = 0xAB;
    e.environment_level = 0.5f;
    audiolib_set_environment(e);
    const vector3 in{0, 0, 0};
    const vector3 out{5, 0, 0};
    audiolib_sound_object_create(&in, 0);
    EXPECT_TRUE(has(take_log(), "SetGameObjectAuxSendValues(\"2\", 000000AB 0.5)"));
    audiolib_sound_object_create(&out, 0);
    EXPECT_TRUE(has(take_log(), "SetGameObjectAuxSendValues(\"3\")"));
}

}  // namespace
