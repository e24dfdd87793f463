#include "game/gamewide/stream_holds.h"

#include <gtest/gtest.h>

TEST(stream_holds, the_world_is_held_while_any_bit_is_set)
{
    EXPECT_FALSE(world_stream_held());
    world_stream_hold0_set(true);
    world_stream_hold_set(true, WORLD_STREAM_HOLD_CAMERA);
    world_stream_hold_set(true, 32);  // outside the set: nothing
    world_stream_hold0_set(false);
    EXPECT_TRUE(world_stream_held());
    world_stream_hold_set(false, WORLD_STREAM_HOLD_CAMERA);
    EXPECT_FALSE(world_stream_held());
}
