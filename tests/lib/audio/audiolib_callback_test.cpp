#include "lib/audio/audiolib_callback.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class audiolib_callback_test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(audiolib_callback_queue_init()); }
    void TearDown() override { audiolib_callback_queue_term(); }

    static std::vector<audiolib_callback_record> take_all()
    {
        std::vector<audiolib_callback_record> out;
        audiolib_callback_record r{};
        while (audiolib_callback_take(&r)) {
            out.push_back(r);
        }
        return out;
    }
};

TEST_F(audiolib_callback_test, records_arrive_in_posting_order_with_their_payloads)
{
    int target = 0;
    ASSERT_TRUE(audiolib_callback_post(AUDIOLIB_CB_BANK_LOADED, 0x1234));
    ASSERT_TRUE(audiolib_callback_post_data(AUDIOLIB_CB_TRANSFER_DONE, &target, -4));
    ASSERT_TRUE(audiolib_callback_post_label(AUDIOLIB_CB_MARKER, 7, "hit"));
    EXPECT_TRUE(audiolib_callback_wait(0));

    const std::vector<audiolib_callback_record> got = take_all();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, AUDIOLIB_CB_BANK_LOADED);
    EXPECT_EQ(got[0].value, 0x1234u);
    EXPECT_EQ(got[1].type, AUDIOLIB_CB_TRANSFER_DONE);
    EXPECT_EQ(got[1].value, reinterpret_cast<uintptr_t>(&target));
    EXPECT_EQ(got[1].payload.integer, -4);
    EXPECT_EQ(got[2].type, AUDIOLIB_CB_MARKER);
    EXPECT_STREQ(got[2].payload.label, "hit");
}

TEST_F(audiolib_callback_test, a_label_too_long_for_the_payload_arrives_empty)
{
    const std::string longest(63, 'a');
    const std::string too_long(64, 'b');
    ASSERT_TRUE(audiolib_callback_post_label(AUDIOLIB_CB_MARKER, 1, longest.c_str()));
    ASSERT_TRUE(audiolib_callback_post_label(AUDIOLIB_CB_MARKER, 2, too_long.c_str()));
    const std::vector<audiolib_callback_record> got = take_all();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::string(got[0].payload.label), longest);
    EXPECT_STREQ(got[1].payload.label, "");
}

// With the 1,000 general records queued, markers, starts and pauses are
// dropped and counted, while ends, bank results and transfers still arrive
// from the reserve; the reserve holds one record per node, bank and transfer.
TEST_F(audiolib_callback_test, state_notices_survive_a_full_queue_and_drops_are_counted)
{
    for (uint32_t i = 0; i < AUDIOLIB_CALLBACK_RECORDS; ++i) {
        ASSERT_TRUE(audiolib_callback_post_label(AUDIOLIB_CB_MARKER, i, "m"));
    }
    EXPECT_FALSE(audiolib_callback_post_label(AUDIOLIB_CB_MARKER, 0, "m"));
    EXPECT_FALSE(audiolib_callback_post(AUDIOLIB_CB_STARTED, 0));
    EXPECT_FALSE(audiolib_callback_post(AUDIOLIB_CB_PAUSED, 0));
    EXPECT_EQ(audiolib_callback_dropped(), 3u);

    for (uint32_t type : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 10u}) {
        EXPECT_TRUE(audiolib_callback_post(type, 99)) << type;
    }
    for (uint32_t i = 8; i < AUDIOLIB_CALLBACK_RESERVE; ++i) {
        ASSERT_TRUE(audiolib_callback_post(AUDIOLIB_CB_ENDED, i));
    }
    EXPECT_FALSE(audiolib_callback_post(AUDIOLIB_CB_ENDED, 0));
    EXPECT_EQ(audiolib_callback_dropped(), 4u);

    const std::vector<audiolib_callback_record> got = take_all();
    ASSERT_EQ(got.size(), AUDIOLIB_CALLBACK_RECORDS + AUDIOLIB_CALLBACK_RESERVE);
    EXPECT_EQ(got[AUDIOLIB_CALLBACK_RECORDS].type, AUDIOLIB_CB_BANK_LOAD_FAILED);
    EXPECT_EQ(got.back().type, AUDIOLIB_CB_ENDED);

    // Every record is free again, in the list it came from.
    EXPECT_TRUE(audiolib_callback_post(AUDIOLIB_CB_MARKER, 0));
    EXPECT_TRUE(audiolib_callback_post(AUDIOLIB_CB_ENDED, 0));
}

TEST_F(audiolib_callback_test, term_frees_queued_records_for_the_next_start)
{
    for (uint32_t i = 0; i < AUDIOLIB_CALLBACK_RECORDS; ++i) {
        ASSERT_TRUE(audiolib_callback_post(AUDIOLIB_CB_STARTED, i));
    }
    audiolib_callback_queue_term();
    ASSERT_TRUE(audiolib_callback_queue_init());
    audiolib_callback_record r{};
    EXPECT_FALSE(audiolib_callback_take(&r));
    EXPECT_TRUE(audiolib_callback_post(AUDIOLIB_CB_STARTED, 1));
    EXPECT_EQ(audiolib_callback_dropped(), 0u);
}

// Kit threads post while the callback thread takes: every notice arrives
// once, in each poster's order. Also runs under ThreadSanitizer.
TEST_F(audiolib_callback_test, posts_from_several_threads_all_arrive_in_each_posters_order)
{
    constexpr uint32_t k_posters = 3;
    constexpr uint32_t k_posts = 5'000;
    std::vector<std::thread> posters;
    for (uint32_t p = 0; p < k_posters; ++p) {
        posters.emplace_back([p] {
            for (uint32_t i = 0; i < k_posts; ++i) {
                const uint64_t value = (static_cast<uint64_t>(p) << 32) | i;
                while (!audiolib_callback_post(AUDIOLIB_CB_ENDED, value)) {
                    std::this_thread::yield();
                }
            }
        });
    }
    std::vector<uint32_t> next(k_posters, 0);
    bool in_order = true;
    uint32_t taken = 0;
    audiolib_callback_record r{};
    while (taken < k_posters * k_posts) {
        if (!audiolib_callback_take(&r)) {
            audiolib_callback_wait(1);
            continue;
        }
        const uint32_t p = static_cast<uint32_t>(r.value >> 32);
        ASSERT_LT(p, k_posters);
        in_order = in_order && static_cast<uint32_t>(r.value) == next[p];
        ++next[p];
        ++taken;
    }
    for (std::thread& t : posters) {
        t.join();
    }
    EXPECT_TRUE(in_order);
    EXPECT_FALSE(audiolib_callback_take(&r));
}

}  // namespace
