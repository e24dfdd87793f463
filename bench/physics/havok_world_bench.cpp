// The game's share of the physics on top of the layer. (1) 1,000 boxes made
// by handle (filter word 37, half of them owned by live objects) fall onto a
// ground mesh made a fixed body by handle from the shape table, 300 passes of
// havok_world_step at 1/60 s, against the same scene built and stepped
// through the layer alone (same shapes, masses, inertias, frictions; no
// filter, no listener). (2) Body operations by handle on 4,000 bodies (get
// the transform, set the linear velocity, apply an impulse) against the same
// layer calls on the body pointers. (3) The pile of (1) with the contact
// code at work: the partner pool set up and every owner tracking its
// contacts, so that the listener, the 38 registrations and the contact lists
// all run, against the same layer scene.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "../bench_ratio.h"
#include "game/physics/collision_events.h"
#include "havok_bench_scene.h"
#include "lib/jolib/util/math/quaternion.h"

namespace {

using namespace havok_bench;

void run_game_boxes(benchmark::State& state, bool track_contacts)
{
    object_world objects;
    for (auto _ : state) {
        state.PauseTiming();
        const game_scene scene = make_game_scene();
        if (track_contacts) {
            contact_partner_pool_reset();
            for (const havok_body_handle b : scene.boxes) {
                ebn_object* const owner = object_handle_table_find(havok_body_get_object(havok_body_get(b)));
                if (owner != nullptr) {
                    owner->flags |= OBJECT_FLAG_CONTACT_TRACKING;
                }
            }
        }
        state.ResumeTiming();
        for (int p = 0; p < PASSES; ++p) {
            havok_world_step();
        }
        state.PauseTiming();
        release_game_scene(scene);
        state.ResumeTiming();
    }
}

void game_boxes_on_mesh(benchmark::State& state)
{
    run_game_boxes(state, false);
}

void game_boxes_with_contacts(benchmark::State& state)
{
    run_game_boxes(state, true);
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
BENCHMARK(game_boxes_with_contacts)->Iterations(3)->Unit(benchmark::kMillisecond);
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
    print_time_ratio(reporter, "%-52s %6.2fx\n", "1,000 boxes with contact lists: game / layer (target 1.25)",
                     "game_boxes_with_contacts/iterations:3", "layer_boxes_on_mesh/iterations:3");
    return 0;
}
