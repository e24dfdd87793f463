#include <gtest/gtest.h>

#include "coop_node/dc_test_replication.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/objects/base_object.h"

namespace {

TEST(dc_net_id, allocation_runs_from_one_to_4094_and_passes_over_ids_in_use)
{
    dc_test_replication replication;
    ASSERT_TRUE(replication.start(nullptr, 3));
    dc_net_id_set_counter(1);
    EXPECT_EQ(dc_net_id_alloc(1), 0x1001);
    EXPECT_EQ(dc_net_id_alloc(0), 0x0002);  // one counter for every index

    dc_net_id_set_counter(DC_NET_ID_COUNTER_LAST);
    EXPECT_EQ(dc_net_id_alloc(1), 0x1FFE);
    EXPECT_EQ(dc_net_id_alloc(1), 0x1001);  // wrapped, and free again

    base_object holder;
    holder.handle = 0x77;
    ASSERT_NE(object_create_net_entry_with_id(3, &holder, 0x1002), nullptr);
    EXPECT_EQ(dc_net_id_alloc(1), 0x1003);
    object_release_net_entry(&holder);
    EXPECT_EQ(dc_find_by_net_id(0x1002), nullptr) << "released with nothing owed";

    EXPECT_EQ(dc_net_id_alloc(16), DC_NET_ID_INVALID);
}

}  // namespace
