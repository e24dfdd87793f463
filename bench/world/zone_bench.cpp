// One zone of 1,022 placements and one full collision batch, written by
// worldpack, against what it would cost without the zone code, run in the
// same process:
// (1) the header check, the section walk and the checks of the placements
//     section (copying the files into place first) against copying the same
//     bytes with memcpy: a zone's own work should be near a pass over its
//     bytes (target 4x);
// (2) the batch's collision build (1,022 placed boxes in one list under one
//     tree, a fixed body in the world, then taken out) against Bullet called
//     directly: 1,022 boxes in a compound with its tree, one static body
//     added to a world and removed (target 1.5x).
// The ratios (ours / comparator time) are printed at the end.
#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "game/geom/level_mesh_files.h"
#include "game/level/zone_file_format.h"
#include "game/level/zone_files.h"
#include "game/level/zone_sections.h"
#include "game/physics/havok_body_properties.h"
#include "game/physics/havok_services.h"
#include "game/physics/havok_world.h"
#include "game/physics/world/static_collision.h"
#include "worldpack/worldpack_zone.h"

namespace {

constexpr uint32_t PLACEMENTS = ZONE_COLLISION_BATCH_MAX;

float zone_bench_x(uint32_t i)
{
    return static_cast<float>(i % 32) * 2.0f;
}

float zone_bench_z(uint32_t i)
{
    return static_cast<float>(i / 32) * 2.0f;
}

worldpack_zone_data zone_bench_files()
{
    worldpack_zone z;
    z.name = "dflt";
    z.type = 3;
    z.collision_batches.emplace_back();
    for (uint32_t i = 0; i < PLACEMENTS; ++i) {
        worldpack_zone_placement p;
        p.key = 0x1000 + i;
        p.name = "box_" + std::to_string(i);
        p.mesh = "crate01";
        p.position = vector3{zone_bench_x(i), 0.5f, zone_bench_z(i)};
        p.flags = C_OBJECT_FLAG_COLLIDES;
        z.placements.push_back(p);
        z.collision_batches[0].push_back(i);
    }
    worldpack_zone_data d;
    std::string error;
    if (!worldpack_write_zone(z, d, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
    }
    return d;
}

const worldpack_zone_data& zone_bench_data()
{
    static const worldpack_zone_data d = zone_bench_files();
    return d;
}

// A block on a 16-byte boundary, as files are placed.
struct zone_bench_block {
    explicit zone_bench_block(size_t n)
        : size(n), data(static_cast<uint8_t*>(::operator new[](n, std::align_val_t{16})))
    {
    }
    ~zone_bench_block() { ::operator delete[](data, std::align_val_t{16}); }
    zone_bench_block(const zone_bench_block&) = delete;
    zone_bench_block& operator=(const zone_bench_block&) = delete;
    size_t size;
    uint8_t* data;
};

void zone_checks(benchmark::State& state)
{
    const worldpack_zone_data& d = zone_bench_data();
    zone_bench_block header(d.fast_header.size());
    zone_bench_block data(d.fast_data.size());
    for (auto _ : state) {
        std::memcpy(header.data, d.fast_header.data(), header.size);
        std::memcpy(data.data, d.fast_data.data(), data.size);
        const zone_header* const h = zone_header_check("dflt", header.data, header.size);
        zone_section section;
        zone_placements_view view;
        const bool ok = h != nullptr && zone_sections_check("dflt", data.data, data.size) &&
                        zone_section_find(data.data, data.size, ZONE_SECTION_CRUNCHED_REF_GEOM, &section) &&
                        zone_placements_check("dflt", data.data, data.size, section, zone_header_name_count(h), &view);
        benchmark::DoNotOptimize(ok);
        if (!ok || view.count != PLACEMENTS) {
            state.SkipWithError("the zone was refused");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(header.size + data.size));
}

void zone_copy(benchmark::State& state)
{
    const worldpack_zone_data& d = zone_bench_data();
    zone_bench_block header(d.fast_header.size());
    zone_bench_block data(d.fast_data.size());
    for (auto _ : state) {
        std::memcpy(header.data, d.fast_header.data(), header.size);
        std::memcpy(data.data, d.fast_data.data(), data.size);
        benchmark::DoNotOptimize(header.data);
        benchmark::DoNotOptimize(data.data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(header.size + data.size));
}

void zone_collision_build(benchmark::State& state)
{
    havok_world_create();
    physics_reset();
    const level_mesh_file unit{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, nullptr, {nullptr, nullptr}, -1};
    std::vector<c_object> objects(PLACEMENTS);
    std::vector<const c_object*> placements(PLACEMENTS);
    for (uint32_t i = 0; i < PLACEMENTS; ++i) {
        objects[i] = c_object{};
        objects[i].position = vector3{zone_bench_x(i), 0.5f, zone_bench_z(i)};
        objects[i].orientation = quaternion{0.0f, 0.0f, 0.0f, 1.0f};
        objects[i].mesh = const_cast<level_mesh_file*>(&unit);
        objects[i].flags = C_OBJECT_FLAG_COLLIDES;
        placements[i] = &objects[i];
    }
    const std::vector<uint8_t> code = {1, 2, 3, 4};
    hkp_mopp_code mopp;
    mopp.code = code.data();
    mopp.code_size = static_cast<uint32_t>(code.size());
    for (auto _ : state) {
        const uint16_t slot = zone_collision_batch_build(placements.data(), PLACEMENTS, mopp, 7, true);
        if (slot == STATIC_COLLISION_INSTANCE_NONE) {
            state.SkipWithError("no instance");
            break;
        }
        static_collision_instance_remove(slot);
    }
    physics_clear();
    havok_world_destroy();
}

void bullet_collision_build(benchmark::State& state)
{
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    for (auto _ : state) {
        std::vector<std::unique_ptr<btBoxShape>> boxes;
        boxes.reserve(PLACEMENTS);
        auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(PLACEMENTS));
        for (uint32_t i = 0; i < PLACEMENTS; ++i) {
            boxes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(zone_bench_x(i), 0.5f, zone_bench_z(i)));
            compound->addChildShape(t, boxes.back().get());
        }
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, compound.get());
        btRigidBody body(info);
        world.addRigidBody(&body);
        world.removeRigidBody(&body);
        benchmark::DoNotOptimize(body.getBroadphaseHandle());
    }
}

BENCHMARK(zone_checks)->Unit(benchmark::kMicrosecond);
BENCHMARK(zone_copy)->Unit(benchmark::kMicrosecond);
BENCHMARK(zone_collision_build)->Unit(benchmark::kMicrosecond);
BENCHMARK(bullet_collision_build)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_time_ratio(reporter, "%-60s %6.2fx\n", "1,022 placements: zone checks / memcpy (target 4)", "zone_checks",
                     "zone_copy");
    print_time_ratio(reporter, "%-60s %6.2fx\n", "1,022 boxes: zone collision build / Bullet (target 1.5)",
                     "zone_collision_build", "bullet_collision_build");
    return 0;
}
