#include "lib/audio/audiolib_sound_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "audiolib_fixture.h"
#include "lib/audio/audiolib_callback.h"
#include "lib/audio/audiolib_playlist.h"
#include "lib/audio/audiolib_settings.h"
#include "lib/jolib/util/hash/hash_functions.h"

namespace {

class audiolib_objects : public audiolib_fixture {
protected:
    void SetUp() override
    {
        audiolib_fixture::SetUp();
        start();
    }

    // The object's kit name in the recorder's log.
    static std::string named(uint32_t id) { return "\"" + std::to_string(id) + "\""; }

    static uint8_t state_of(uint32_t playing_id)
    {
        const audiolib_event_list* node = audiolib_node_find(playing_id);
        return node != nullptr ? node->state : 255;
    }

    static void advance(float ms) { clocks_advance(ms); }

    // A new object is registered on the next even pass and does nothing
    // else there.
    uint32_t registered(const vector3* at, uint8_t distance)
    {
        const uint32_t id = audiolib_sound_object_create(at, distance);
        even_pass();
        take_log();
        return id;
    }
};

TEST_F(audiolib_objects, ids_are_fnv_of_the_lower_cased_name)
{
    EXPECT_EQ(audiolib_id_from_name(nullptr), 0u);
    EXPECT_EQ(audiolib_id_from_name(""), 0u);
    EXPECT_EQ(audiolib_id_from_name("NoNe"), 0u);
    EXPECT_EQ(audiolib_id_from_name("Test_Tone"), fnv1_hash_nocase("test_tone"));
    const std::string long_name(200, 'a');
    EXPECT_EQ(audiolib_id_from_name(long_name.c_str()), fnv1_hash_nocase(long_name.c_str(), 127));
}

TEST_F(audiolib_objects, creation_refuses_bad_positions_and_a_full_pool)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const vector3 bad{nan, 0, 0};
    const uint32_t before = audiolib_object_count();
    EXPECT_EQ(audiolib_sound_object_create(&bad, 0), 0u);
    EXPECT_EQ(audiolib_object_count(), before);
    EXPECT_EQ(take_log(), "");
    while (audiolib_object_count() < AUDIOLIB_MAX_OBJECTS) {
        ASSERT_NE(audiolib_sound_object_create(nullptr, 0), 0u);
    }
    EXPECT_EQ(audiolib_sound_object_create(nullptr, 0), 0u);
}

TEST_F(audiolib_objects, the_1051st_node_is_refused)
{
    const uint32_t object = audiolib_sound_object_create(nullptr, 0);
    while (audiolib_node_count() < AUDIOLIB_MAX_NODES) {
        ASSERT_EQ(audiolib_post_event(object, 0x10, nullptr, 100000), 0);
    }
    EXPECT_EQ(audiolib_post_event(object, 0x10, nullptr, 0), -21);
    EXPECT_EQ(audiolib_post_event(object, 0, nullptr, 0), -100);
    EXPECT_EQ(audiolib_post_event(12345, 0x10, nullptr, 0), -101);
}

TEST_F(audiolib_objects, a_delayed_post_waits_for_the_game_clock)
{
    const uint32_t object = audiolib_sound_object_create(nullptr, 0);
    uint32_t id = 0;
    ASSERT_EQ(audiolib_post_event(object, 0xAA, &id, 500), 0);
    EXPECT_TRUE(audiolib_is_playing(id));
    game_clock_pause();
    advance(600);
    for (int i = 0; i < 4; ++i) {
        pass();
    }
    EXPECT_FALSE(has(take_log(), "PostEvent"));
    game_clock_unpause();
    advance(499);
    even_pass();
    even_pass();
    EXPECT_FALSE(has(take_log(), "PostEvent"));
    advance(1);
    even_pass();
    EXPECT_TRUE(has(take_log(), "SoundEngine::PostEvent(000000AA, " + named(object) + ", 0x10000D) -> 1"));
    EXPECT_EQ(state_of(id), AUDIOLIB_NODE_QUEUED);
    ASSERT_TRUE(audio_recorder_deliver_duration(1, 100.0f));
    pass();
    even_pass();
    EXPECT_EQ(state_of(id), AUDIOLIB_NODE_PLAYING);
    ASSERT_TRUE(audio_recorder_deliver_end(1));
    pass();
    even_pass();
    EXPECT_EQ(state_of(id), AUDIOLIB_NODE_ENDED);
    even_pass();
    EXPECT_FALSE(audiolib_is_playing(id));
}

TEST_F(audiolib_objects, node_requests_step_through_their_states)
{
    const uint32_t object = registered(nullptr, 0);

    // A stop before the post ends the node without a kit call.
    uint32_t early = 0;
    ASSERT_EQ(audiolib_post_event(object, 0xAA, &early, 1000), 0);
    ASSERT_EQ(audiolib_pause_playing(early), 0);
    uint32_t stop_id = early;
    ASSERT_EQ(audiolib_stop_playing(&stop_id), 0);
    even_pass();
    EXPECT_EQ(state_of(early), AUDIOLIB_NODE_ENDED);
    std::string quiet = take_log();
    EXPECT_FALSE(has(quiet, "PostEvent"));
    EXPECT_FALSE(has(quiet, "StopPlayingID"));
    EXPECT_FALSE(has(quiet, "ExecuteActionOnEvent"));

    // A refused post ends in state 7 through a queued notice.
    audio_recorder_script("SoundEngine::PostEvent", 0);
    uint32_t refused = 0;
    ASSERT_EQ(audiolib_post_event(object, 0xBB, &refused, 0), 0);
    even_pass();
    EXPECT_EQ(state_of(refused), AUDIOLIB_NODE_FAILED);
    even_pass();
    EXPECT_FALSE(audiolib_is_playing(refused));

    // Pause, then resume before the kit confirms: resumed once paused.
    uint32_t id = 0;
    ASSERT_EQ(audiolib_post_event(object, 0xCC, &id, 0), 0);
    even_pass();
    const std::string posted = take_log();
    ASSERT_TRUE(has(posted, "PostEvent(000000CC"));
    const AkPlayingID kit = audiolib_node_find(id)->kit_playing_id;
    ASSERT_TRUE(audio_recorder_deliver_duration(kit, 100.0f));
    pass();
    even_pass();
    ASSERT_EQ(state_of(id), AUDIOLIB_NODE_PLAYING);
    ASSERT_EQ(audiolib_pause_playing(id), 0);
    even_pass();
    EXPECT_EQ(state_of(id), AUDIOLIB_NODE_PAUSING);
    ASSERT_EQ(audiolib_resume_playing(id), 0);
    even_pass();
    EXPECT_EQ(state_of(id), AUDIOLIB_NODE_PAUSED);
    std::string log = take_log();
    EXPECT_TRUE(has(log, "ExecuteActionOnEvent(000000CC, 1, "));
    EXPECT_TRUE(has(log, "ExecuteActionOnEvent(000000CC, 2, "));
    even_pass();
    EXPECT_EQ(state_of(id), AUDIOLIB_NODE_PLAYING);

    ASSERT_EQ(audiolib_seek_playing(id, 250), 0);
    even_pass();
    EXPECT_TRUE(has(take_log(), "SeekOnEvent(000000CC"));
    EXPECT_EQ(audiolib_seek_playing(0x5555, 250), -100);

    // Notices for unknown playing ids are ignored.
    audiolib_callback_post(AUDIOLIB_CB_ENDED, 0xDEAD);
    pass();
    EXPECT_EQ(state_of(id), AUDIOLIB_NODE_PLAYING);
}

TEST_F(audiolib_objects, stop_playing_uses_the_stop_event_when_there_is_one)
{
    const uint8_t info[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0xCC, 0, 0, 0, 0xDD, 0, 0, 0};
    ASSERT_TRUE(audiolib_audio_info_merge(info, sizeof(info), false, true));
    const uint32_t object = registered(nullptr, 0);
    uint32_t with_stop = 0;
    uint32_t without = 0;
    ASSERT_EQ(audiolib_post_event(object, 0xCC, &with_stop, 0), 0);
    ASSERT_EQ(audiolib_post_event(object, 0xEE, &without, 0), 0);
    even_pass();
    take_log();
    const uint32_t kept = with_stop;
    ASSERT_EQ(audiolib_stop_playing(&with_stop), 0);
    EXPECT_EQ(with_stop, 0u);
    EXPECT_NE(audiolib_node_find(kept)->flags & AUDIOLIB_NODE_STOPPED_BY_EVENT, 0u);
    ASSERT_EQ(audiolib_stop_playing(&without), 0);
    EXPECT_NE(without, 0u);
    even_pass();
    const std::string log = take_log();
    EXPECT_TRUE(has(log, "PostEvent(000000DD"));
    EXPECT_TRUE(has(log, "StopPlayingID(2, 0 ms)"));
    uint32_t none = 0;
    EXPECT_EQ(audiolib_stop_playing(&none), -100);
}

TEST_F(audiolib_objects, a_switch_set_with_a_post_reaches_the_kit_one_pass_earlier)
{
    const uint32_t object = audiolib_sound_object_create(nullptr, 0);
    even_pass();
    take_log();
    ASSERT_EQ(audiolib_set_switch(0x51, 0x52, object), 0);
    ASSERT_EQ(audiolib_post_event(object, 0xAB, nullptr, 0), 0);
    even_pass();
    std::string log = take_log();
    EXPECT_TRUE(has(log, "SetSwitch(00000051, 00000052"));
    EXPECT_FALSE(has(log, "PostEvent"));
    even_pass();
    EXPECT_TRUE(has(take_log(), "PostEvent(000000AB"));
    EXPECT_EQ(audiolib_set_switch(1, 2, 9999), -101);
}

TEST_F(audiolib_objects, object_parameters_send_only_changes_above_the_minimum)
{
    const uint32_t object = audiolib_sound_object_create(nullptr, 0);
    even_pass();
    take_log();
    ASSERT_EQ(audiolib_set_rtpc(0x99, 1.0f, object, 0.1f), 0);
    even_pass();
    EXPECT_TRUE(has(take_log(), "SetRTPCValue(00000099, 1, " + named(object)));
    ASSERT_EQ(audiolib_set_rtpc(0x99, 1.05f, object, 0.1f), 0);
    even_pass();
    EXPECT_FALSE(has(take_log(), "SetRTPCValue(00000099"));
    EXPECT_EQ(audiolib_set_rtpc(0x99, 1.0f, 4242, 0.1f), -100);
}

TEST_F(audiolib_objects, a_released_object_lives_until_its_last_node_ends)
{
    const vector3 at{10, 0, 0};
    const uint32_t object = registered(&at, 1);
    uint32_t id = 0;
    ASSERT_EQ(audiolib_post_event(object, 0xAA, &id, 0), 0);
    ASSERT_EQ(audiolib_sound_object_release(object), 0);
    even_pass();
    EXPECT_TRUE(audiolib_sound_object_exists(object));
    EXPECT_EQ(audiolib_post_event(object, 0xAB, nullptr, 0), 0);  // still accepts posts
    const std::string log = take_log();
    ASSERT_TRUE(audio_recorder_deliver_end(1));
    pass();
    even_pass();
    EXPECT_TRUE(audiolib_sound_object_exists(object));
    ASSERT_EQ(audiolib_stop_and_release_object(object), 0);
    for (int i = 0; i < 4; ++i) {
        even_pass();
    }
    EXPECT_FALSE(audiolib_sound_object_exists(object));
    EXPECT_TRUE(has(take_log(), "UnregisterGameObj(" + named(object) + ")"));
}

TEST_F(audiolib_objects, the_object_update_sends_distance_and_occlusion_in_steps)
{
    const vector3 at{100, 0, 0};
    const uint32_t object = audiolib_sound_object_create(&at, 1);
    std::string log = take_log();
    EXPECT_TRUE(has(log, "SetPosition(" + named(object)));
    EXPECT_TRUE(has(log, "SetRTPCValue(85C3E987, 100, " + named(object)));
    ASSERT_EQ(audiolib_set_occlusion(object, 20), 0);
    ASSERT_EQ(audiolib_post_event(object, 0xAA, nullptr, 100000), 0);
    log = take_log();
    EXPECT_TRUE(has(log, "SetObjectObstructionAndOcclusion(" + named(object) + ", \"Main player\", 0.07"));

    // (distance, sent?) beyond 95 m the step is 6, beyond 65 m 2, else 1.
    struct row {
        float x;
        bool sent;
    };
    const row rows[] = {{105, false},  {107, true}, {80, true},    {81.5f, false},
                        {82.5f, true}, {20, true},  {20.9f, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.x);
        const vector3 p{r.x, 0, 0};
        ASSERT_EQ(audiolib_set_position(object, &p, nullptr, nullptr), 0);
        advance(40);
        even_pass();
        EXPECT_EQ(has(take_log(), "SetRTPCValue(85C3E987"), r.sent);
    }
}

TEST_F(audiolib_objects, positions_are_added_and_removed_by_index)
{
    const vector3 at{1, 2, 3};
    const uint32_t object = audiolib_sound_object_create(&at, 0);
    for (int i = 1; i < 16; ++i) {
        ASSERT_EQ(audiolib_add_position(object, &at, nullptr, nullptr), 0);
    }
    EXPECT_EQ(audiolib_add_position(object, &at, nullptr, nullptr), -13);
    EXPECT_TRUE(has(take_log(), "SetMultiplePositions"));
    EXPECT_EQ(audiolib_remove_position(object, 0), -100);
    EXPECT_EQ(audiolib_remove_position(object, 17), -100);
    EXPECT_EQ(audiolib_remove_position(object, 16), 0);
    EXPECT_EQ(audiolib_remove_position(object, 3), 0);
    EXPECT_EQ(audiolib_set_position_slot(object, -1, &at, nullptr, nullptr), -100);

    const uint32_t single = audiolib_sound_object_create(&at, 0);
    uint32_t id = 0;
    ASSERT_EQ(audiolib_post_event(single, 0xAA, &id, 0), 0);
    EXPECT_EQ(audiolib_remove_position(single, 1), 0);
    EXPECT_NE(audiolib_node_find(id)->flags & AUDIOLIB_NODE_STOP, 0u);
    EXPECT_EQ(audiolib_set_auto_occlusion(audiolib_2d_object_id(), 30), -201);
}

TEST_F(audiolib_objects, play_event_at_without_a_position_uses_the_2d_object)
{
    uint32_t id = 0;
    ASSERT_EQ(audiolib_play_event_at(0xAA, nullptr, &id), 0);
    EXPECT_EQ(audiolib_node_find(id)->object->id, audiolib_2d_object_id());
    EXPECT_EQ(audiolib_play_event_at(0, nullptr, &id), -103);
    const vector3 at{5, 0, 0};
    ASSERT_EQ(audiolib_play_event_at(0xAB, &at, &id), 0);
    const uint32_t temporary = audiolib_node_find(id)->object->id;
    for (int i = 0; i < 4; ++i) {
        even_pass();
    }
    ASSERT_TRUE(audio_recorder_deliver_end(1));
    ASSERT_TRUE(audio_recorder_deliver_end(2));
    for (int i = 0; i < 4; ++i) {
        even_pass();
    }
    EXPECT_TRUE(audiolib_sound_object_exists(audiolib_2d_object_id()));
    EXPECT_FALSE(audiolib_sound_object_exists(temporary));
}

void record_marker(const audiolib_marker_info* info)
{
    static_cast<std::vector<std::string>*>(info->user)->push_back(info->label);
}

TEST_F(audiolib_objects, markers_reach_the_callback_and_long_labels_arrive_empty)
{
    std::vector<std::string> labels;
    const uint32_t object = registered(nullptr, 0);
    ASSERT_EQ(audiolib_set_marker_callback(object, 1, record_marker, &labels), 0);
    EXPECT_EQ(audiolib_set_marker_callback(object, 1, record_marker, &labels), -334);
    EXPECT_EQ(audiolib_set_marker_callback(object, 1, nullptr, nullptr), -100);
    ASSERT_EQ(audiolib_post_event(object, 0xAA, nullptr, 0), 0);
    even_pass();
    ASSERT_TRUE(audio_recorder_deliver_marker(1, 0, "cue"));
    ASSERT_TRUE(audio_recorder_deliver_marker(1, 0, std::string(64, 'x').c_str()));
    pass();
    EXPECT_EQ(labels, (std::vector<std::string>{"cue", ""}));
}

void record_voice(const audiolib_voice_data* data)
{
    auto* out = static_cast<std::vector<uint32_t>*>(data->user);
    out->push_back(data->count_a);
    out->push_back(data->count_b);
    out->push_back(data->value);
}

std::vector<uint8_t> dmav(uint32_t version, uint32_t line, uint32_t event, uint32_t count_a, uint32_t offset_a,
                          uint32_t count_b, uint32_t offset_b, uint32_t body)
{
    std::vector<uint8_t> bytes;
    // "DMAV" and eight more little-endian u32, written out by hand.
    for (uint32_t v : {0x56414D44u, version, line, event, count_a, offset_a, count_b, offset_b, 77u}) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    bytes.resize(bytes.size() + body, 0);
    return bytes;
}

TEST_F(audiolib_objects, voice_data_reaches_the_object_playing_the_line)
{
    std::vector<uint32_t> got;
    const uint32_t object = audiolib_sound_object_create(nullptr, 0);
    ASSERT_EQ(audiolib_set_voice_data_callback(object, record_voice, &got), 0);
    {
        os_critical_section_scope scope(audiolib_lock());
        audiolib_object_find(object)->voice_line_ids[1] = 0x71;
    }
    ASSERT_EQ(audiolib_post_event(object, 0xE1, nullptr, 0), 0);
    struct row {
        const char* what;
        std::vector<uint8_t> bytes;
        bool delivered;
    };
    std::vector<uint8_t> short_header = dmav(1, 0x71, 0xE1, 0, 0, 0, 0, 0);
    short_header.pop_back();
    const row rows[] = {
        {"good", dmav(1, 0x71, 0xE1, 4, 0, 2, 4, 6), true},
        {"short header", short_header, false},
        {"version", dmav(2, 0x71, 0xE1, 0, 0, 0, 0, 0), false},
        {"no line", dmav(1, 0, 0xE1, 0, 0, 0, 0, 0), false},
        {"other event", dmav(1, 0x71, 0xE2, 0, 0, 0, 0, 0), false},
        {"block A past the end", dmav(1, 0x71, 0xE1, 8, 0, 0, 0, 6), false},
        {"block B past the end", dmav(1, 0x71, 0xE1, 0, 0, 2, 0xFFFFFFFF, 6), false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        got.clear();
        audiolib_dispatch_voice_data(r.bytes.data(), static_cast<uint32_t>(r.bytes.size()));
        EXPECT_EQ(!got.empty(), r.delivered);
    }
    audiolib_dispatch_voice_data(rows[0].bytes.data(), static_cast<uint32_t>(rows[0].bytes.size()));
    EXPECT_EQ(got, (std::vector<uint32_t>{4, 2, 77}));
}

}  // namespace
