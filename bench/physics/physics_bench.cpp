// A scene of 1,000 boxes dropped onto a static triangle mesh, stepped 300
// times at 1/60 s through the physics layer and through Bullet called
// directly with the same shapes, masses, frictions, damping and solver
// settings. The layer's overhead is printed as a time ratio at the end.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/physics/physics.h"

namespace {

constexpr int STEPS = 300;
constexpr float DT = 1.0f / 60.0f;
constexpr int SIDE = 10;  // 10 x 10 x 10 boxes
constexpr float HALF = 0.4f;
constexpr float RADIUS = 0.005f;

struct ground_mesh {
    std::vector<vector3> vertices;
    std::vector<uint16_t> indices;
};

/// A 60 x 60 m grid of 30 x 30 cells with a gentle wave so contacts vary.
ground_mesh make_ground()
{
    ground_mesh g;
    constexpr int CELLS = 30;
    for (int z = 0; z <= CELLS; ++z) {
        for (int x = 0; x <= CELLS; ++x) {
            float const px = -30.0f + 2.0f * x;
            float const pz = -30.0f + 2.0f * z;
            g.vertices.push_back({px, 0.3f * std::sin(px * 0.3f) * std::cos(pz * 0.3f), pz});
        }
    }
    for (int z = 0; z < CELLS; ++z) {
        for (int x = 0; x < CELLS; ++x) {
            auto const i = static_cast<uint16_t>(z * (CELLS + 1) + x);
            auto const r = static_cast<uint16_t>(i + 1);
            auto const d = static_cast<uint16_t>(i + CELLS + 1);
            auto const dr = static_cast<uint16_t>(d + 1);
            g.indices.insert(g.indices.end(), {i, d, r, r, d, dr});
        }
    }
    return g;
}

vector3 box_position(int i)
{
    int const x = i % SIDE;
    int const y = (i / SIDE) % SIDE;
    int const z = i / (SIDE * SIDE);
    // Rows offset by a little so the stacks topple into each other.
    return {-6.0f + 1.2f * x + 0.1f * y, 2.0f + 1.0f * y, -6.0f + 1.2f * z + 0.05f * y};
}

// Fastest run of each: the machine is shared, and the minimum is the run
// least disturbed by other work. The height sums show both scenes ended
// in the same state.
double g_layer_ms = 0.0;
double g_direct_ms = 0.0;
double g_layer_height = 0.0;
double g_direct_height = 0.0;

void layer_boxes_on_mesh(benchmark::State& state)
{
    ground_mesh const g = make_ground();
    double best = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        hkpWorldCinfo info;
        info.set_solver_type(SOLVER_TYPE_4ITERS_MEDIUM);
        info.gravity = {0, -9.8f, 0};
        info.broad_phase_world_aabb = {{-3500, -500, -3500}, {3500, 1500, 3200}};
        info.collision_tolerance = 0.04f;
        auto* world = new hkpWorld(info);
        hkp_triangles_subpart part;
        part.vertices = g.vertices;
        part.indices = g.indices;
        std::vector<hkp_triangles_subpart> parts{part};
        auto* mesh = new hkpExtendedMeshShape(std::move(parts), 0, RADIUS);
        hkpRigidBodyCinfo ground;
        ground.shape = mesh;
        ground.motion_type = MOTION_FIXED;
        ground.friction = 1.0f;
        ground.restitution = 0.0f;
        auto* ground_body = new hkpRigidBody(ground);
        world->add_entity(ground_body);
        ground_body->remove_reference();
        auto* box = new hkpBoxShape({HALF, HALF, HALF}, RADIUS);
        for (int i = 0; i < SIDE * SIDE * SIDE; ++i) {
            hkpRigidBodyCinfo ci;
            ci.shape = box;
            ci.mass = 1.0f;
            ci.position = box_position(i);
            ci.friction = 0.5f;
            ci.restitution = 0.0f;
            auto* body = new hkpRigidBody(ci);
            world->add_entity(body);
            body->remove_reference();
        }
        state.ResumeTiming();
        auto const start = std::chrono::steady_clock::now();
        for (int s = 0; s < STEPS; ++s) {
            world->step(DT);
        }
        double const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        best = best == 0.0 || ms < best ? ms : best;
        state.PauseTiming();
        std::vector<hkpWorldObject*> all;
        world->query_aabb({{-100, -100, -100}, {100, 100, 100}}, all);
        g_layer_height = 0.0;
        for (hkpWorldObject* o : all) {
            g_layer_height += static_cast<hkpRigidBody*>(o)->position().y;
        }
        world->remove_reference();
        box->remove_reference();
        mesh->remove_reference();
        state.ResumeTiming();
    }
    g_layer_ms = best;
}

void bullet_boxes_on_mesh(benchmark::State& state)
{
    ground_mesh g = make_ground();
    double best = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        btDefaultCollisionConfiguration config;
        btCollisionDispatcher dispatcher(&config);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
        world.setGravity(btVector3(0, -9.8f, 0));
        world.getSolverInfo().m_numIterations = 4;
        world.getSolverInfo().m_tau = 0.6f;
        world.getSolverInfo().m_damping = 1.0f;
        gContactBreakingThreshold = 0.04f;

        btIndexedMesh im;
        im.m_numTriangles = static_cast<int>(g.indices.size() / 3);
        im.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(g.indices.data());
        im.m_triangleIndexStride = 3 * sizeof(uint16_t);
        im.m_numVertices = static_cast<int>(g.vertices.size());
        im.m_vertexBase = reinterpret_cast<const unsigned char*>(g.vertices.data());
        im.m_vertexStride = sizeof(vector3);
        im.m_indexType = PHY_SHORT;
        im.m_vertexType = PHY_FLOAT;
        btTriangleIndexVertexArray arrays;
        arrays.addIndexedMesh(im, PHY_SHORT);
        btBvhTriangleMeshShape mesh(&arrays, true, true);
        mesh.setMargin(RADIUS);
        btRigidBody::btRigidBodyConstructionInfo gi(0.0f, nullptr, &mesh);
        gi.m_friction = 1.0f;
        gi.m_restitution = 0.0f;
        btRigidBody ground(gi);
        world.addRigidBody(&ground);

        btBoxShape box(btVector3(HALF + RADIUS, HALF + RADIUS, HALF + RADIUS));
        box.setMargin(RADIUS);
        btVector3 inertia;
        box.calculateLocalInertia(1.0f, inertia);
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        for (int i = 0; i < SIDE * SIDE * SIDE; ++i) {
            btRigidBody::btRigidBodyConstructionInfo ci(1.0f, nullptr, &box, inertia);
            ci.m_friction = 0.5f;
            ci.m_restitution = 0.0f;
            ci.m_linearDamping = 0.0f;
            ci.m_angularDamping = 1.0f - std::exp(-0.05f);
            vector3 const p = box_position(i);
            ci.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            bodies.push_back(std::make_unique<btRigidBody>(ci));
            world.addRigidBody(bodies.back().get());
        }
        state.ResumeTiming();
        auto const start = std::chrono::steady_clock::now();
        for (int s = 0; s < STEPS; ++s) {
            world.stepSimulation(DT, 0, DT);
        }
        double const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        best = best == 0.0 || ms < best ? ms : best;
        state.PauseTiming();
        g_direct_height = 0.0;
        for (auto& b : bodies) {
            g_direct_height += b->getWorldTransform().getOrigin().y();
        }
        for (auto& b : bodies) {
            world.removeRigidBody(b.get());
        }
        world.removeRigidBody(&ground);
        state.ResumeTiming();
    }
    g_direct_ms = best;
}

BENCHMARK(layer_boxes_on_mesh)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(bullet_boxes_on_mesh)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_layer_ms > 0.0 && g_direct_ms > 0.0) {
        std::printf("\n1,000 boxes on a mesh, 300 steps (fastest run): layer %.1f ms, direct %.1f ms\n", g_layer_ms,
                    g_direct_ms);
        std::printf("height sums at the end: layer %.3f, direct %.3f\n", g_layer_height, g_direct_height);
        std::printf("%-58s %6.2fx\n", "layer time / direct time (target 1.10 or less)", g_layer_ms / g_direct_ms);
    }
    return 0;
}
