// The game's share of the physics on top of the layer. (1) 1,000 boxes made
// by handle (filter word 37, half of them owned by live objects) fall onto a
// ground mesh made a fixed body by handle from the shape table, 300 passes of
// havok_world_step at 1/60 s, against the same scene built and stepped
// through the layer alone (same shapes, masses, inertias, frictions; no
// filter, no listener). (2) Body operations by handle on 4,000 bodies (get
// the transform, set the linear velocity, apply an impulse) against the same
// layer calls on the body pointers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "../bench_ratio.h"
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
#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "platform/physics/physics.h"

namespace {

constexpr int PASSES = 300;
constexpr float RATE = 60.0f;
constexpr int SIDE = 10;  // 10 x 10 x 10 boxes
constexpr float HALF = 0.4f;
constexpr int HANDLES = 4000;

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

hkpShape* make_ground()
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

vector3 box_position(int i)
{
    const int x = i % SIDE;
    const int y = (i / SIDE) % SIDE;
    const int z = i / (SIDE * SIDE);
    return {-6.0f + 1.2f * static_cast<float>(x) + 0.1f * static_cast<float>(y), 2.0f + 1.0f * static_cast<float>(y),
            -6.0f + 1.2f * static_cast<float>(z) + 0.05f * static_cast<float>(y)};
}

// A solid box's inertia, given to both sides.
const matrix33 k_box_inertia{{(2 * HALF) * (2 * HALF) / 6.0f, 0, 0},
                             {0, (2 * HALF) * (2 * HALF) / 6.0f, 0},
                             {0, 0, (2 * HALF) * (2 * HALF) / 6.0f}};

ebn_object* make_owner()
{
    object_prop_list list;
    object_prop_list_init(&list);
    ebn_object* const object = world_create_object(OBJECT_TYPE_GENERAL_MOVER, &list);
    object_prop_list_clear(&list);
    return object;
}

void start_game_world()
{
    havok_world_create();
    physics_reset();
    frame_timer_update(false, 0.0f, RATE, 0);
    frame_timer_update(false, 0.0f, RATE, 0);
}

std::vector<havok_body_handle> make_game_boxes(int count, bool owners)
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

void game_boxes_on_mesh(benchmark::State& state)
{
    object_world objects;
    for (auto _ : state) {
        state.PauseTiming();
        start_game_world();
        const int32_t ground_index = havok_shape_register(make_ground(), nullptr, nullptr, false);
        havok_body_desc ground;
        ground.filter_info = HAVOK_FILTER_STATIC_COLLISION;
        ground.shape_kind = HAVOK_SHAPE_TABLE;
        ground.shape_index = ground_index;
        ground.flags = HAVOK_BODY_FLAG_FIXED | HAVOK_BODY_FLAG_INERTIA_GIVEN;
        ground.inertia = k_box_inertia;
        ground.friction = 1.0f;
        ground.restitution = 0.0f;
        const havok_body_handle ground_body = havok_body_create(&ground);
        const std::vector<havok_body_handle> boxes = make_game_boxes(SIDE * SIDE * SIDE, true);
        state.ResumeTiming();
        for (int p = 0; p < PASSES; ++p) {
            havok_world_step();
        }
        state.PauseTiming();
        for (const havok_body_handle b : boxes) {
            havok_body_destroy(b);
        }
        havok_body_destroy(ground_body);
        physics_clear();
        havok_world_destroy();
        state.ResumeTiming();
    }
}

void layer_boxes_on_mesh(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        hkpWorldCinfo info;
        info.set_solver_type(SOLVER_TYPE_4ITERS_MEDIUM);
        info.gravity = {0, -9.8f, 0};
        info.broad_phase_world_aabb = {{-3500, -500, -3500}, {3500, 1500, 3200}};
        info.collision_tolerance = 0.04f;
        auto* const world = new hkpWorld(info);
        hkpShape* const ground_shape = make_ground();
        hkpRigidBodyCinfo ground;
        ground.shape = ground_shape;
        ground.motion_type = MOTION_FIXED;
        ground.friction = 1.0f;
        ground.restitution = 0.0f;
        ground.inertia_tensor = k_box_inertia;
        auto* const ground_body = new hkpRigidBody(ground);
        world->add_entity(ground_body);
        ground_body->remove_reference();
        auto* const box = new hkpBoxShape({HALF, HALF, HALF});
        for (int i = 0; i < SIDE * SIDE * SIDE; ++i) {
            hkpRigidBodyCinfo ci;
            ci.shape = box;
            ci.mass = 1.0f;
            ci.position = box_position(i);
            ci.friction = 0.5f;
            ci.restitution = 0.0f;
            ci.inertia_tensor = k_box_inertia;
            auto* const body = new hkpRigidBody(ci);
            world->add_entity(body);
            body->remove_reference();
        }
        state.ResumeTiming();
        for (int p = 0; p < PASSES; ++p) {
            world->step(1.0f / RATE);
        }
        state.PauseTiming();
        world->remove_reference();
        box->remove_reference();
        ground_shape->remove_reference();
        state.ResumeTiming();
    }
}

void game_operations_by_handle(benchmark::State& state)
{
    object_world objects;
    start_game_world();
    const std::vector<havok_body_handle> handles = make_game_boxes(HANDLES, false);
    float sum = 0.0f;
    for (auto _ : state) {
        for (const havok_body_handle h : handles) {
            vector3 p;
            matrix33 m;
            havok_body_get_transform(h, &p, &m);
            havok_body_set_linear_velocity(h, vector3{0.0f, p.y * 0.001f, 0.0f});
            havok_body_apply_impulse(h, vector3{m.rvec.x * 0.001f, 0.0f, 0.0f});
            sum += p.x;
        }
    }
    benchmark::DoNotOptimize(sum);
    for (const havok_body_handle h : handles) {
        havok_body_destroy(h);
    }
    havok_world_destroy();
}

void layer_operations_on_pointers(benchmark::State& state)
{
    object_world objects;
    start_game_world();
    const std::vector<havok_body_handle> handles = make_game_boxes(HANDLES, false);
    std::vector<hkpRigidBody*> pointers;
    for (const havok_body_handle h : handles) {
        pointers.push_back(havok_body_get(h));
    }
    float sum = 0.0f;
    for (auto _ : state) {
        for (hkpRigidBody* const body : pointers) {
            const vector3 p = body->position();
            matrix33 m;
            quaternion_to_matrix(body->rotation(), &m);
            body->activate();
            body->set_linear_velocity(vector3{0.0f, p.y * 0.001f, 0.0f});
            body->activate();
            body->apply_linear_impulse(vector3{m.rvec.x * 0.001f, 0.0f, 0.0f});
            sum += p.x;
        }
    }
    benchmark::DoNotOptimize(sum);
    for (const havok_body_handle h : handles) {
        havok_body_destroy(h);
    }
    havok_world_destroy();
}

BENCHMARK(game_boxes_on_mesh)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(layer_boxes_on_mesh)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(game_operations_by_handle)->Unit(benchmark::kMicrosecond);
BENCHMARK(layer_operations_on_pointers)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_time_ratio(reporter, "%-52s %6.2fx\n", "1,000 boxes, 300 passes: game / layer (target 1.15)",
                     "game_boxes_on_mesh/iterations:3", "layer_boxes_on_mesh/iterations:3");
    print_time_ratio(reporter, "%-52s %6.2fx\n", "4,000 handles: by handle / on pointers (target 1.3)",
                     "game_operations_by_handle", "layer_operations_on_pointers");
    return 0;
}
