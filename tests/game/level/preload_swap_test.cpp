// The preload swap stepped through its states with preloads that take a
// given number of polls, on a real world holding objects of the four types
// the swap holds.
#include "game/level/preload_swap.h"

#include <gtest/gtest.h>

#include "game/effects/effect_preload.h"
#include "game/gamewide/packfile_table.h"
#include "game/level/kmz_world.h"
#include "game/objects/item_preload.h"
#include "game/objects/object_handle.h"
#include "game/objects/object_test_world.h"
#include "lib/gamelib/world/texture_streamer.h"
#include "lib/jolib/stream2/stream2_test_support.h"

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

namespace {

// A streaming allocator that counts the resets of its pools.
class preload_swap_reset_counter : public scripted_allocator {
public:
    bool unlock(bool reset) override
    {
        resets += reset ? 1 : 0;
        return true;
    }
    int resets = 0;
};

// The swap against the streaming system and the packfile table, without a
// world: the categories it resets, the archives it pushes and pops (written
// by the packfile writer, each holding a marker file), and the queue it
// drives while the preloads load.
class preload_swap_queue_test : public stream2_fixture {
protected:
    void SetUp() override
    {
        stream2_fixture::SetUp();
        restart_with_packfiles();
        ASSERT_TRUE(cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_MEMORY, false));
        register_allocator(&items_pool, 7, "item preload");
        register_allocator(&effects_pool, 22, "effect preload");
        register_allocator(&scratch_pool, 36, "Texture compression scratch");
        for (const char* archive : {"preload_effects", "preload_items", "outside"}) {
            std::vector<uint8_t> image;
            std::string error;
            ASSERT_TRUE(packfile_write({{std::string(archive) + "_marker.txt", {1}}}, {}, &image, &error)) << error;
            write_file(std::string("cache/") + archive + ".qpf_pc", image);
        }
        item_preload_set_polls(1);
        effect_preload_set_polls(1);
    }
    void TearDown() override
    {
        item_preload_set_polls(0);
        effect_preload_set_polls(0);
        while (packfile_table_push_depth() > 0) {
            packfile_table_pop();
        }
        stream2_fixture::TearDown();
    }

    // Begins and unloads, polling until the preloads are out.
    static void unload_all()
    {
        ASSERT_TRUE(preload_swap_begin());
        preload_swap_unload();
        for (int i = 0; i < 5 && preload_swap_get_state() == PRELOAD_SWAP_UNLOADING; ++i) {
            preload_swap_update();
        }
        ASSERT_EQ(preload_swap_get_state(), PRELOAD_SWAP_UNLOADED);
    }

    static void update_times(int times)
    {
        for (int i = 0; i < times; ++i) {
            preload_swap_update();
        }
    }

    preload_swap_reset_counter items_pool;
    preload_swap_reset_counter effects_pool;
    preload_swap_reset_counter scratch_pool;
};

TEST_F(preload_swap_queue_test, archives_pushed_and_popped_pools_reset_and_a_queue_waiting_for_memory)
{
    unload_all();
    EXPECT_EQ(items_pool.resets, 1);
    EXPECT_EQ(effects_pool.resets, 1);
    EXPECT_EQ(scratch_pool.resets, 0);

    // A container whose allocator waits for memory heads the queue.
    write_file("waiting.bin", pattern_bytes(64, 3));
    stream2_container* const waiting = define("waiting", {"waiting.bin"});
    ASSERT_NE(waiting, nullptr);
    allocator.script = {STREAM2_ALLOC_WAITING, STREAM2_ALLOC_WAITING, STREAM2_ALLOC_WAITING, STREAM2_ALLOC_WAITING};
    ASSERT_TRUE(stream2_container_request(waiting));
    stream2_process_queue(true, false);
    ASSERT_TRUE(stream2_is_waiting_for_memory());

    preload_swap_load();
    EXPECT_EQ(packfile_table_push_depth(), 1);
    EXPECT_TRUE(cfile_exists("preload_effects_marker.txt"));
    // While the head waits, the swap neither drives the queue nor polls.
    const int calls = allocator.alloc_calls;
    update_times(4);
    EXPECT_EQ(preload_swap_get_state(), PRELOAD_SWAP_EFFECTS_LOADING);
    EXPECT_EQ(allocator.alloc_calls, calls);
    allocator.script.clear();
    settle();
    ASSERT_FALSE(stream2_is_waiting_for_memory());
    preload_swap_update();
    EXPECT_EQ(preload_swap_get_state(), PRELOAD_SWAP_EFFECTS_LOADING) << "its first poll comes now";
    preload_swap_update();
    ASSERT_EQ(preload_swap_get_state(), PRELOAD_SWAP_ITEMS_LOADING);
    EXPECT_EQ(packfile_table_push_depth(), 1);
    EXPECT_FALSE(cfile_exists("preload_effects_marker.txt"));
    EXPECT_TRUE(cfile_exists("preload_items_marker.txt"));
    update_times(2);
    EXPECT_EQ(preload_swap_get_state(), PRELOAD_SWAP_IDLE);
    EXPECT_EQ(packfile_table_push_depth(), 0);
    EXPECT_FALSE(cfile_exists("preload_items_marker.txt"));
    EXPECT_EQ(scratch_pool.resets, 1);
    EXPECT_EQ(items_pool.resets, 1) << "reset once, when the preloads were out";
    stream2_container_release(waiting);
    settle();

    // Without its archive the swap pops nothing: an archive pushed by
    // someone else stays.
    ASSERT_TRUE(packfile_table_push("outside"));
    std::filesystem::remove(root / "cache/preload_items.qpf_pc");
    unload_all();
    preload_swap_load();
    update_times(2);
    ASSERT_EQ(preload_swap_get_state(), PRELOAD_SWAP_ITEMS_LOADING);
    EXPECT_EQ(packfile_table_push_depth(), 1);
    update_times(2);
    ASSERT_EQ(preload_swap_get_state(), PRELOAD_SWAP_IDLE);
    EXPECT_EQ(packfile_table_push_depth(), 1);
    EXPECT_TRUE(cfile_exists("outside_marker.txt"));
}

}  // namespace
