#include "lib/audio/audiolib_rtpc_cache.h"

#include <gtest/gtest.h>

namespace {

TEST(audiolib_rtpc_cache, sends_new_ids_and_changes_above_a_thousandth)
{
    audiolib_rtpc_cache_reset();
    EXPECT_TRUE(audiolib_global_rtpc_changed(7, 0.5f));
    EXPECT_FALSE(audiolib_global_rtpc_changed(7, 0.5f));
    EXPECT_FALSE(audiolib_global_rtpc_changed(7, 0.5009f));
    EXPECT_TRUE(audiolib_global_rtpc_changed(7, 0.6f));
    // Ids in one bucket (7 + 200) are told apart.
    EXPECT_TRUE(audiolib_global_rtpc_changed(207, 0.6f));
    EXPECT_FALSE(audiolib_global_rtpc_changed(7, 0.6f));
}

TEST(audiolib_rtpc_cache, the_201st_distinct_id_is_dropped_while_known_ids_still_update)
{
    audiolib_rtpc_cache_reset();
    for (uint32_t id = 0; id < AUDIOLIB_RTPC_CACHE_SIZE; ++id) {
        ASSERT_TRUE(audiolib_global_rtpc_changed(id * 3, 1.0f));
    }
    EXPECT_FALSE(audiolib_global_rtpc_changed(100'000, 1.0f));
    EXPECT_FALSE(audiolib_global_rtpc_changed(100'000, 2.0f));
    EXPECT_TRUE(audiolib_global_rtpc_changed(3, 2.0f));
    EXPECT_FALSE(audiolib_global_rtpc_changed(3, 2.0f));
}

}  // namespace
