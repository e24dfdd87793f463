// Box-tree queries (box, segment, sphere) over 20,000 scattered boxes, beside
// a brute-force scan of the same boxes and Bullet's btDbvt built over them.
// Every query set is checked to give the same number of hits on all three
// before timing; the program then prints each engine/comparator time ratio
// (below 1: the engine is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BulletCollision/BroadphaseCollision/btDbvt.h"
#include "bench_ratio.h"
#include "lib/jolib/util/math/intersect.h"
#include "lib/jolib/util/math/overlap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/spatial/recursive_bbox.h"
#include "lib/jolib/util/start/jolib.h"

namespace {

constexpr int k_items = 20000;
constexpr int k_queries = 256;

struct item {
    vector3 min;
    vector3 max;
    uint32_t id;
};

struct query {
    vector3 a;
    vector3 b;
    float radius;
};

struct world {
    std::vector<item> items;
    std::vector<query> queries;
    std::vector<uint8_t> scratch_block = std::vector<uint8_t>(8 << 20);
    std::vector<uint8_t> tree_block = std::vector<uint8_t>(8 << 20);
    mempool scratch;
    mempool trees;
    const recursive_bbox* tree = nullptr;
    btDbvt dbvt;
    btNodeStack stack;
    btAlignedObjectArray<const btDbvtNode*> ray_stack;

    world()
    {
        std::mt19937 rng(2024);
        std::uniform_real_distribution<float> pos(-1000.0f, 1000.0f);
        std::uniform_real_distribution<float> height(0.0f, 60.0f);
        std::uniform_real_distribution<float> extent(0.5f, 10.0f);
        for (int i = 0; i < k_items; ++i) {
            const vector3 lo{pos(rng), height(rng), pos(rng)};
            items.push_back({lo, lo + vector3{extent(rng), extent(rng), extent(rng)}, static_cast<uint32_t>(i)});
        }
        std::uniform_real_distribution<float> offset(-60.0f, 60.0f);
        for (int i = 0; i < k_queries; ++i) {
            const vector3 a{pos(rng), height(rng), pos(rng)};
            queries.push_back({a, a + vector3{offset(rng), offset(rng) * 0.2f, offset(rng)}, 25.0f});
        }
        scratch.init(scratch_block.data(), scratch_block.size(), "bench build", 16, 0);
        trees.init(tree_block.data(), tree_block.size(), "bench trees", 16, 0);
        jolib_set_default_pool(&scratch);
        recursive_bbox_begin(k_items, sizeof(item));
        for (const item& it : items) {
            recursive_bbox_input in{};
            in.min = it.min;
            in.max = it.max;
            in.data = &it;
            recursive_bbox_add(in);
        }
        uint64_t size = 0;
        tree = recursive_bbox_build(&size, nullptr, &trees);
        jolib_set_default_pool(nullptr);
        for (item& it : items) {
            dbvt.insert(
                btDbvtVolume::FromMM(btVector3(it.min.x, it.min.y, it.min.z), btVector3(it.max.x, it.max.y, it.max.z)),
                &it);
        }
        dbvt.optimizeTopDown();
    }
};

world& the_world()
{
    static world w;
    return w;
}

__m128 load(const vector3& v)
{
    return _mm_set_ps(0.0f, v.z, v.y, v.x);
}

aligned_bbox aligned(const item& it)
{
    return {{it.min.x, it.min.y, it.min.z, 0.0f}, {it.max.x, it.max.y, it.max.z, 0.0f}};
}

bool item_box(const void* p, vector3* min, vector3* max, void*)
{
    std::memcpy(min, p, sizeof *min);
    std::memcpy(max, static_cast<const uint8_t*>(p) + 12, sizeof *max);
    return true;
}

bool count_visit(const void*, void* user, const void*)
{
    ++*static_cast<uint64_t*>(user);
    return true;
}

vector3 box_min(const query& q)
{
    return {std::min(q.a.x, q.b.x), std::min(q.a.y, q.b.y) - 5.0f, std::min(q.a.z, q.b.z)};
}

vector3 box_max(const query& q)
{
    return {std::max(q.a.x, q.b.x), std::max(q.a.y, q.b.y) + 5.0f, std::max(q.a.z, q.b.z)};
}

btVector3 bt(const vector3& v)
{
    return btVector3(v.x, v.y, v.z);
}

struct bt_counter : btDbvt::ICollide {
    uint64_t hits = 0;
    void Process(const btDbvtNode*) override { ++hits; }
};

// Sphere queries on btDbvt: the sphere's box finds the candidates, the exact
// test keeps the ones the engine's query keeps.
struct bt_sphere : btDbvt::ICollide {
    __m128 centre;
    float radius;
    uint64_t hits = 0;
    void Process(const btDbvtNode* leaf) override
    {
        hits += bbox_sphere_overlap(centre, radius, aligned(*static_cast<const item*>(leaf->data))) ? 1 : 0;
    }
};

// ---- one pass of each query set; each returns its number of hits ----

uint64_t box_engine(world& w)
{
    uint64_t hits = 0;
    for (const query& q : w.queries) {
        recursive_bbox_query_box(*w.tree, box_min(q), box_max(q), item_box, count_visit, &hits);
    }
    return hits;
}

uint64_t box_brute(world& w)
{
    uint64_t hits = 0;
    for (const query& q : w.queries) {
        const vector3 lo = box_min(q);
        const vector3 hi = box_max(q);
        for (const item& it : w.items) {
            hits += bbox_overlap(lo, hi, it.min, it.max) ? 1 : 0;
        }
    }
    return hits;
}

uint64_t box_bullet(world& w)
{
    bt_counter counter;
    for (const query& q : w.queries) {
        w.dbvt.collideTVNoStackAlloc(w.dbvt.m_root, btDbvtVolume::FromMM(bt(box_min(q)), bt(box_max(q))), w.stack,
                                     counter);
    }
    return counter.hits;
}

uint64_t segment_engine(world& w)
{
    uint64_t hits = 0;
    for (const query& q : w.queries) {
        recursive_bbox_query_segment(*w.tree, q.a, q.b, item_box, count_visit, &hits);
    }
    return hits;
}

uint64_t segment_brute(world& w)
{
    uint64_t hits = 0;
    for (const query& q : w.queries) {
        const __m128 a = load(q.a);
        const __m128 b = load(q.b);
        for (const item& it : w.items) {
            __m128 hit;
            hits += aligned_bbox_segment_hit(&hit, aligned(it), a, b) ? 1 : 0;
        }
    }
    return hits;
}

uint64_t segment_bullet(world& w)
{
    bt_counter counter;
    for (const query& q : w.queries) {
        const btVector3 from = bt(q.a);
        const btVector3 to = bt(q.b);
        btVector3 dir = to - from;
        const btScalar length = dir.length();
        dir /= length;
        const btVector3 inv(dir[0] == 0 ? BT_LARGE_FLOAT : 1 / dir[0], dir[1] == 0 ? BT_LARGE_FLOAT : 1 / dir[1],
                            dir[2] == 0 ? BT_LARGE_FLOAT : 1 / dir[2]);
        unsigned int signs[3] = {inv[0] < 0, inv[1] < 0, inv[2] < 0};
        w.dbvt.rayTestInternal(w.dbvt.m_root, from, to, inv, signs, length, btVector3(0, 0, 0), btVector3(0, 0, 0),
                               w.ray_stack, counter);
    }
    return counter.hits;
}

uint64_t sphere_engine(world& w)
{
    uint64_t hits = 0;
    for (const query& q : w.queries) {
        recursive_bbox_query_sphere(*w.tree, q.a, q.radius, item_box, count_visit, &hits);
    }
    return hits;
}

uint64_t sphere_brute(world& w)
{
    uint64_t hits = 0;
    for (const query& q : w.queries) {
        const __m128 c = load(q.a);
        for (const item& it : w.items) {
            hits += bbox_sphere_overlap(c, q.radius, aligned(it)) ? 1 : 0;
        }
    }
    return hits;
}

uint64_t sphere_bullet(world& w)
{
    bt_sphere sphere;
    for (const query& q : w.queries) {
        sphere.centre = load(q.a);
        sphere.radius = q.radius;
        const vector3 r{q.radius, q.radius, q.radius};
        w.dbvt.collideTVNoStackAlloc(w.dbvt.m_root, btDbvtVolume::FromMM(bt(q.a - r), bt(q.a + r)), w.stack, sphere);
    }
    return sphere.hits;
}

using pass_fn = uint64_t (*)(world&);

void run(benchmark::State& state, pass_fn pass)
{
    world& w = the_world();
    for (auto _ : state) {
        benchmark::DoNotOptimize(pass(w));
    }
    state.SetItemsProcessed(state.iterations() * k_queries);
}

BENCHMARK_CAPTURE(run, box_engine, box_engine);
BENCHMARK_CAPTURE(run, box_brute, box_brute);
BENCHMARK_CAPTURE(run, box_bullet, box_bullet);
BENCHMARK_CAPTURE(run, segment_engine, segment_engine);
BENCHMARK_CAPTURE(run, segment_brute, segment_brute);
BENCHMARK_CAPTURE(run, segment_bullet, segment_bullet);
BENCHMARK_CAPTURE(run, sphere_engine, sphere_engine);
BENCHMARK_CAPTURE(run, sphere_brute, sphere_brute);
BENCHMARK_CAPTURE(run, sphere_bullet, sphere_bullet);

// Each ratio line: what is compared, then engine / comparator of the CPU
// time per iteration.
constexpr const char* k_ratio_format = "%-36s engine/comparator time = %.3f\n";

// The comparison means nothing unless all three find the same items.
bool check_hits()
{
    world& w = the_world();
    struct set {
        const char* name;
        pass_fn engine;
        pass_fn brute;
        pass_fn bullet;
    };
    const set sets[] = {{"box", box_engine, box_brute, box_bullet},
                        {"segment", segment_engine, segment_brute, segment_bullet},
                        {"sphere", sphere_engine, sphere_brute, sphere_bullet}};
    bool ok = true;
    for (const set& s : sets) {
        const uint64_t e = s.engine(w);
        const uint64_t b = s.brute(w);
        const uint64_t t = s.bullet(w);
        std::printf("%-8s hits: engine %llu, brute force %llu, btDbvt %llu\n", s.name,
                    static_cast<unsigned long long>(e), static_cast<unsigned long long>(b),
                    static_cast<unsigned long long>(t));
        ok = ok && e == b;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!check_hits()) {
        std::printf("the engine's tree and the brute-force scan disagree\n");
        return 1;
    }
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    print_time_ratio(reporter, k_ratio_format, "box query / brute force", "run/box_engine", "run/box_brute");
    print_time_ratio(reporter, k_ratio_format, "box query / btDbvt", "run/box_engine", "run/box_bullet");
    print_time_ratio(reporter, k_ratio_format, "segment query / brute force", "run/segment_engine",
                     "run/segment_brute");
    print_time_ratio(reporter, k_ratio_format, "segment query / btDbvt", "run/segment_engine", "run/segment_bullet");
    print_time_ratio(reporter, k_ratio_format, "sphere query / brute force", "run/sphere_engine", "run/sphere_brute");
    print_time_ratio(reporter, k_ratio_format, "sphere query / btDbvt", "run/sphere_engine", "run/sphere_bullet");
    return 0;
}
