// The scene the game's physics benchmarks share: an object world for the
// owners, a 30 x 30 cell ground mesh and 1,000 boxes by handle (filter word
// 37, half of them owned by live movers) above it.
#pragma once

#include <cmath>
#include <vector>

#include "game/objects/object_props.h"
#include "game/objects/object_types.h"
#include "game/physics/havok_body.h"
#include "game/physics/havok_body_properties.h"
#include "game/physics/havok_game_filter.h"
#include "game/physics/havok_shape_table.h"
#include "game/physics/havok_world.h"
#include "lib/gamelib/world/ebn_world.h"
#include "lib/gamelib/world/object_prop_list.h"
#include "lib/gamelib/world/world_memory.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "platform/physics/physics.h"

namespace havok_bench {

inline constexpr int PASSES = 300;
inline constexpr float RATE = 60.0f;
inline constexpr int SIDE = 10;  // 10 x 10 x 10 boxes
inline constexpr float HALF = 0.4f;
inline constexpr int HANDLES = 4000;

// The object world the owners live in.
struct object_world {
    object_world()
    {
        size = world_memory_required(OBJECT_TYPE_COUNT, 2999) + 64 * 1024;
        block = heap_alloc_locked(size, 16);
        pool.init(block, size, "bench objects", 4, 0);
        world = new ebn_world();
        world->init(&pool, nullptr, OBJECT_TYPE_COUNT, 2999);
        world->open("bench");
        world_set_current(world);
    }
    ~object_world()
    {
        object_types_teardown_pools();
        delete world;
        world_set_current(nullptr);
        pool.init(nullptr, 0, "bench objects", 4, 0);
        heap_free_locked(block);
    }
    uint64_t size = 0;
    void* block = nullptr;
    mempool pool;
    ebn_world* world = nullptr;
};

inline hkpShape* make_ground()
{
    constexpr int CELLS = 30;
    hkp_triangles_subpart part;
    for (int z = 0; z <= CELLS; ++z) {
        for (int x = 0; x <= CELLS; ++x) {
            const float px = -30.0f + 2.0f * static_cast<float>(x);
            const float pz = -30.0f + 2.0f * static_cast<float>(z);
            part.vertices.push_back({px, 0.3f * std::sin(px * 0.3f) * std::cos(pz * 0.3f), pz});
        }
    }
    for (int z = 0; z < CELLS; ++z) {
        for (int x = 0; x < CELLS; ++x) {
            const auto i = static_cast<uint16_t>(z * (CELLS + 1) + x);
            const auto r = static_cast<uint16_t>(i + 1);
            const auto d = static_cast<uint16_t>(i + CELLS + 1);
            const auto dr = static_cast<uint16_t>(d + 1);
            part.indices.insert(part.indices.end(), {i, d, r, r, d, dr});
        }
    }
    part.attributes.assign(part.indices.size() / 3, 0x0001);
    auto* const mesh = new hkpExtendedMeshShape({part}, 0);
    auto* const tree = new hkpMoppBvTreeShape(mesh, {1});
    mesh->remove_reference();
    return tree;
}

inline vector3 box_position(int i)
{
    const int x = i % SIDE;
    const int y = (i / SIDE) % SIDE;
    const int z = i / (SIDE * SIDE);
    return {-6.0f + 1.2f * static_cast<float>(x) + 0.1f * static_cast<float>(y), 2.0f + 1.0f * static_cast<float>(y),
            -6.0f + 1.2f * static_cast<float>(z) + 0.05f * static_cast<float>(y)};
}

// A solid box's inertia, given to both sides.
inline const matrix33 k_box_inertia{{(2 * HALF) * (2 * HALF) / 6.0f, 0, 0},
                                    {0, (2 * HALF) * (2 * HALF) / 6.0f, 0},
                                    {0, 0, (2 * HALF) * (2 * HALF) / 6.0f}};

inline ebn_object* make_owner()
{
    object_prop_list list;
    object_prop_list_init(&list);
    ebn_object* const object = world_create_object(OBJECT_TYPE_GENERAL_MOVER, &list);
    object_prop_list_clear(&list);
    return object;
}

inline void start_game_world()
{
    havok_world_create();
    physics_reset();
    frame_timer_update(false, 0.0f, RATE, 0);
    frame_timer_update(false, 0.0f, RATE, 0);
}

inline std::vector<havok_body_handle> make_game_boxes(int count, bool owners)
{
    std::vector<havok_body_handle> handles;
    for (int i = 0; i < count; ++i) {
        havok_body_desc desc;
        desc.filter_info = 37;
        desc.position = box_position(i % (SIDE * SIDE * SIDE));
        desc.position.x += static_cast<float>(i / (SIDE * SIDE * SIDE)) * 20.0f;
        desc.box_size = vector3{2 * HALF, 2 * HALF, 2 * HALF};
        desc.friction = 0.5f;
        desc.restitution = 0.0f;
        desc.flags = HAVOK_BODY_FLAG_INERTIA_GIVEN;
        desc.inertia = k_box_inertia;
        if (owners && i % 2 == 0) {
            desc.owner = make_owner()->handle;
        }
        handles.push_back(havok_body_create(&desc));
    }
    return handles;
}

// The game's scene: the ground a fixed body by handle from the shape table,
// the boxes by handle. Released by release_game_scene.
struct game_scene {
    havok_body_handle ground = HAVOK_BODY_NONE;
    std::vector<havok_body_handle> boxes;
};

inline game_scene make_game_scene()
{
    start_game_world();
    game_scene scene;
    const int32_t ground_index = havok_shape_register(make_ground(), nullptr, nullptr, false);
    havok_body_desc ground;
    ground.filter_info = HAVOK_FILTER_STATIC_COLLISION;
    ground.shape_kind = HAVOK_SHAPE_TABLE;
    ground.shape_index = ground_index;
    ground.flags = HAVOK_BODY_FLAG_FIXED | HAVOK_BODY_FLAG_INERTIA_GIVEN;
    ground.inertia = k_box_inertia;
    ground.friction = 1.0f;
    ground.restitution = 0.0f;
    scene.ground = havok_body_create(&ground);
    scene.boxes = make_game_boxes(SIDE * SIDE * SIDE, true);
    return scene;
}

inline void release_game_scene(const game_scene& scene)
{
    for (const havok_body_handle b : scene.boxes) {
        havok_body_destroy(b);
    }
    havok_body_destroy(scene.ground);
    physics_clear();
    havok_world_destroy();
}

}  // namespace havok_bench
