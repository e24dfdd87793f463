// The preload swap stepped through its states with preloads that take a
// given number of polls, on a real world holding objects of the four types
// the swap holds.
#include "game/level/preload_swap.h"

#include <gtest/gtest.h>

#include "game/effects/effect_preload.h"
#include "game/level/kmz_world.h"
#include "game/objects/item_preload.h"
#include "game/objects/object_handle.h"
#include "game/objects/object_test_world.h"
#include "lib/gamelib/world/texture_streamer.h"

namespace {

class preload_swap_test : public object_test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        for (const uint8_t type : {OBJECT_TYPE_ITEM, OBJECT_TYPE_PROJECTILE, OBJECT_TYPE_BRASS,
                                   OBJECT_TYPE_EFFECT_OBJECT, OBJECT_TYPE_VEHICLE}) {
            ebn_object* const o = create(type);
            ASSERT_NE(o, nullptr) << int{type};
            objects.push_back(static_cast<base_object*>(o));
        }
    }
    void TearDown() override
    {
        item_preload_set_polls(0);
        effect_preload_set_polls(0);
        world_fixture::TearDown();
    }
    ebn_world* make_world() override { return new kmz_world(); }

    // Which of item, projectile, brass, effect object and vehicle are held.
    std::vector<bool> held() const
    {
        std::vector<bool> out;
        for (const base_object* o : objects) {
            out.push_back((o->state_flags & ACTIVATION_HELD) != 0);
        }
        return out;
    }

    std::vector<base_object*> objects;
};

TEST_F(preload_swap_test, a_swap_walks_its_states_holding_the_preloads_users)
{
    item_preload_set_polls(2);
    effect_preload_set_polls(1);
    texture_streamer* const textures = texture_streamer_get();
    ASSERT_TRUE(preload_swap_begin());
    ASSERT_EQ(preload_swap_get_state(), PRELOAD_SWAP_BEGUN);
    EXPECT_FALSE(preload_swap_begin()) << "not idle";
    EXPECT_EQ(held(), (std::vector<bool>{true, true, true, true, false}));
    EXPECT_TRUE(world_type_is_held(OBJECT_TYPE_ITEM));

    preload_swap_update();  // ignored in state 1
    preload_swap_load();    // ignored in state 1
    EXPECT_EQ(preload_swap_get_state(), PRELOAD_SWAP_BEGUN);
    preload_swap_unload();
    EXPECT_EQ(preload_swap_get_state(), PRELOAD_SWAP_UNLOADING);
    int updates = 0;
    while (preload_swap_get_state() == PRELOAD_SWAP_UNLOADING && updates < 10) {
        preload_swap_update();
        ++updates;
    }
    EXPECT_EQ(updates, 3) << "the slower preload takes two polls";
    EXPECT_EQ(preload_swap_get_state(), PRELOAD_SWAP_UNLOADED);
    EXPECT_TRUE(preload_swap_switched());
    preload_swap_update();  // ignored in state 3
    EXPECT_EQ(preload_swap_get_state(), PRELOAD_SWAP_UNLOADED);

    preload_swap_load();
    EXPECT_EQ(preload_swap_get_state(), PRELOAD_SWAP_EFFECTS_LOADING);
    EXPECT_FALSE(preload_swap_switched());
    EXPECT_NE(textures->suspend_reasons & (1u << TEXTURE_STREAMER_SUSPEND_PRELOAD), 0u);
    preload_swap_update();
    EXPECT_EQ(preload_swap_get_state(), PRELOAD_SWAP_EFFECTS_LOADING);
    preload_swap_update();
    EXPECT_EQ(preload_swap_get_state(), PRELOAD_SWAP_ITEMS_LOADING);
    EXPECT_EQ(held(), (std::vector<bool>{true, true, true, false, false})) << "effect objects let go";
    for (int i = 0; i < 2; ++i) {
        preload_swap_update();
        EXPECT_EQ(preload_swap_get_state(), PRELOAD_SWAP_ITEMS_LOADING);
    }
    preload_swap_update();
    EXPECT_EQ(preload_swap_get_state(), PRELOAD_SWAP_IDLE);
    EXPECT_EQ(held(), (std::vector<bool>(5, false)));
    EXPECT_EQ(textures->suspend_reasons & (1u << TEXTURE_STREAMER_SUSPEND_PRELOAD), 0u);
    preload_swap_update();  // ignored in state 0
    EXPECT_EQ(preload_swap_get_state(), PRELOAD_SWAP_IDLE);
}

TEST_F(preload_swap_test, a_type_held_twice_stays_held_until_both_release_it)
{
    preload_swap_hold_type(OBJECT_TYPE_ITEM);
    preload_swap_hold_type(OBJECT_TYPE_ITEM);
    preload_swap_release_type(OBJECT_TYPE_ITEM);
    EXPECT_TRUE(held()[0]);
    preload_swap_release_type(OBJECT_TYPE_ITEM);
    EXPECT_FALSE(held()[0]);
    // An object whose ancestor type is held stays held.
    preload_swap_hold_type(OBJECT_TYPE_BRASS);
    kmz_world_current()->hold_counts[OBJECT_TYPE_PHYSICAL_OBJECT] = 1;
    preload_swap_release_type(OBJECT_TYPE_BRASS);
    EXPECT_TRUE(held()[2]);
    kmz_world_current()->hold_counts[OBJECT_TYPE_PHYSICAL_OBJECT] = 0;
}

}  // namespace
