// The object model's tests run on a real world: the 63 registered types
// over a heap block of world_memory_required bytes, open and current, with
// the stand-ins of the other subsystems in their default state. Each case
// gets a fresh world; the pools are torn down before the block goes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "game/gamewide/cutscene/cutscene.h"
#include "game/level/zone_test_layers.h"
#include "game/objects/base_object.h"
#include "game/objects/humans/player_access.h"
#include "game/objects/object_props.h"
#include "game/objects/object_types.h"
#include "lib/gamelib/world/ebn_world.h"
#include "lib/gamelib/world/object_prop_list.h"
#include "lib/gamelib/world/world_memory.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"

namespace object_test {

constexpr uint32_t NAMES = 2999;

inline const matrix33 k_identity{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

class world_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        block_size = world_memory_required(OBJECT_TYPE_COUNT, NAMES) + 64 * 1024;
        block = heap_alloc_locked(block_size, 16);
        ASSERT_NE(block, nullptr);
        pool.init(block, block_size, "objects", 4, 0);
        temp_block = heap_alloc_locked(TEMP_BYTES, 16);
        ASSERT_NE(temp_block, nullptr);
        temp.init(temp_block, TEMP_BYTES, "object temp", 8, 0);
        world = make_world();
        ASSERT_TRUE(world->init(&pool, &temp, OBJECT_TYPE_COUNT, NAMES));
        world->open("test");
        world_set_current(world);
        zone_test::reset_zones();
        cutscene_set_object_state(cutscene_object_state{});
        player_set_local(nullptr);
        player_set_remote(nullptr);
    }

    void TearDown() override
    {
        zone_test::reset_zones();
        object_types_teardown_pools();
        delete world;
        world_set_current(nullptr);
        pool.init(nullptr, 0, "objects", 4, 0);
        heap_free_locked(block);
        temp.init(nullptr, 0, "object temp", 8, 0);
        heap_free_locked(temp_block);
    }

    // The world the case runs on.
    virtual ebn_world* make_world() { return new ebn_world(); }

    // A run-time object of the type from a fresh list, with `fill` adding
    // its properties; the list is cleared again.
    template <class Fill>
    ebn_object* create(uint8_t type_id, Fill fill, object_handle handle = OBJECT_HANDLE_NONE)
    {
        object_prop_list list;
        object_prop_list_init(&list);
        list.handle = handle;
        fill(&list);
        ebn_object* const object = world_create_object(type_id, &list);
        object_prop_list_clear(&list);
        return object;
    }
    ebn_object* create(uint8_t type_id, object_handle handle = OBJECT_HANDLE_NONE)
    {
        return create(
            type_id, [](object_prop_list*) {}, handle);
    }
    template <class T>
    T* create_as(uint8_t type_id, object_handle handle = OBJECT_HANDLE_NONE)
    {
        return static_cast<T*>(create(type_id, handle));
    }
    template <class T>
    T* create_at(uint8_t type_id, const vector3& position)
    {
        return static_cast<T*>(
            create(type_id, [&](object_prop_list* list) { object_props_set_transform(list, position, k_identity); }));
    }

    // Requests the destruction and runs the destroy walk at once.
    void destroy(ebn_object* object)
    {
        ASSERT_TRUE(world->destroy_object(object));
        world_flush_destroy_list(world);
    }

    static constexpr uint64_t TEMP_BYTES = 2 * 1024 * 1024;

    void* block = nullptr;
    uint64_t block_size = 0;
    mempool pool;
    void* temp_block = nullptr;
    mempool temp;  // the world's scratch ("object temp")
    ebn_world* world = nullptr;
};

}  // namespace object_test
