#include "lib/jolib/util/spatial/recursive_bbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "lib/jolib/util/math/intersect.h"
#include "lib/jolib/util/math/overlap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/start/jolib.h"

namespace {

// 28 bytes, so that the nodes stored after a leaf's items are not 8-aligned.
struct item {
    uint32_t id;
    vector3 min;
    vector3 max;
};
static_assert(sizeof(item) == 28);

item read_item(const void* p)
{
    item it;
    std::memcpy(&it, p, sizeof it);
    return it;
}

bool item_box(const void* p, vector3* min, vector3* max, void*)
{
    const item it = read_item(p);
    *min = it.min;
    *max = it.max;
    return true;
}

bool collect(const void* p, void* user, const void*)
{
    static_cast<std::vector<uint32_t>*>(user)->push_back(read_item(p).id);
    return true;
}

aligned_bbox aligned(const item& it)
{
    return {{it.min.x, it.min.y, it.min.z, 0.0f}, {it.max.x, it.max.y, it.max.z, 0.0f}};
}

__m128 load(const vector3& v)
{
    return _mm_set_ps(0.0f, v.z, v.y, v.x);
}

int64_t stored_count(const uint8_t* node)
{
    int64_t count;
    std::memcpy(&count, node, sizeof count);
    return count;
}

class recursive_bbox_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        scratch.init(scratch_block.data(), scratch_block.size(), "bbox build", 16, 0);
        blocks.init(blocks_block.data(), blocks_block.size(), "bbox blocks", 16, 0);
        jolib_set_default_pool(&scratch);
    }
    void TearDown() override { jolib_set_default_pool(nullptr); }

    recursive_bbox* build(const std::vector<item>& items, const recursive_bbox_split_settings* settings = nullptr,
                          uint64_t* size_out = nullptr)
    {
        EXPECT_TRUE(recursive_bbox_begin(static_cast<uint32_t>(items.size()), sizeof(item)));
        for (const item& it : items) {
            recursive_bbox_input in{};
            in.min = it.min;
            in.max = it.max;
            in.data = &it;
            EXPECT_TRUE(recursive_bbox_add(in));
        }
        uint64_t size = 0;
        recursive_bbox* tree = recursive_bbox_build(&size, settings, &blocks);
        if (size_out != nullptr) {
            *size_out = size;
        }
        return tree;
    }

    static std::vector<item> random_items(int count, uint32_t seed, float world = 200.0f, float size = 12.0f)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(-world, world);
        std::uniform_real_distribution<float> extent(0.0f, size);
        std::vector<item> items;
        for (int i = 0; i < count; ++i) {
            const vector3 lo{pos(rng), pos(rng) * 0.25f, pos(rng)};
            items.push_back({static_cast<uint32_t>(i), lo, lo + vector3{extent(rng), extent(rng), extent(rng)}});
        }
        return items;
    }

    std::vector<uint8_t> scratch_block = std::vector<uint8_t>(1 << 20);
    std::vector<uint8_t> blocks_block = std::vector<uint8_t>(1 << 20);
    mempool scratch;
    mempool blocks;
};

using query_fn = std::function<bool(const recursive_bbox&, std::vector<uint32_t>*)>;
using brute_fn = std::function<bool(const item&)>;

struct query_case {
    const char* name;
    query_fn query;
    brute_fn brute;
};

// Queries of every shape at random places, with the brute-force test of each.
std::vector<query_case> random_queries(uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-220.0f, 220.0f);
    std::uniform_real_distribution<float> radius(0.0f, 60.0f);
    std::vector<query_case> cases;
    for (int i = 0; i < 40; ++i) {
        const vector3 a{pos(rng), pos(rng) * 0.25f, pos(rng)};
        const vector3 b{pos(rng), pos(rng) * 0.25f, pos(rng)};
        const vector3 lo{std::min(a.x, b.x) * 0.3f, std::min(a.y, b.y), std::min(a.z, b.z) * 0.3f};
        const vector3 hi{std::max(a.x, b.x) * 0.3f, std::max(a.y, b.y), std::max(a.z, b.z) * 0.3f};
        const float r = radius(rng);
        const float inner = r * 0.5f;
        cases.push_back({"box",
                         [=](const recursive_bbox& t, std::vector<uint32_t>* out) {
                             return recursive_bbox_query_box(t, lo, hi, item_box, collect, out);
                         },
                         [=](const item& it) { return bbox_overlap(lo, hi, it.min, it.max); }});
        cases.push_back({"circle_xz",
                         [=](const recursive_bbox& t, std::vector<uint32_t>* out) {
                             return recursive_bbox_query_circle_xz(t, a, r, item_box, collect, out);
                         },
                         [=](const item& it) { return bbox_circle_overlap_xz(load(a), r, aligned(it)); }});
        // A point query at a random place mostly hits nothing: aim at an item.
        cases.push_back({"point",
                         [=](const recursive_bbox& t, std::vector<uint32_t>* out) {
                             return recursive_bbox_query_point(t, a, item_box, collect, out);
                         },
                         [=](const item& it) { return aligned_bbox_contains_point(load(a), aligned(it)); }});
        cases.push_back({"segment",
                         [=](const recursive_bbox& t, std::vector<uint32_t>* out) {
                             return recursive_bbox_query_segment(t, a, b, item_box, collect, out);
                         },
                         [=](const item& it) {
                             __m128 hit;
                             return aligned_bbox_segment_hit(&hit, aligned(it), load(a), load(b));
                         }});
        cases.push_back({"sphere",
                         [=](const recursive_bbox& t, std::vector<uint32_t>* out) {
                             return recursive_bbox_query_sphere(t, a, r, item_box, collect, out);
                         },
                         [=](const item& it) { return bbox_sphere_overlap(load(a), r, aligned(it)); }});
        cases.push_back({"shell",
                         [=](const recursive_bbox& t, std::vector<uint32_t>* out) {
                             return recursive_bbox_query_shell(t, a, r, inner, item_box, collect, out);
                         },
                         [=](const item& it) { return bbox_sphere_shell_overlap(load(a), inner, r, aligned(it)); }});
        cases.push_back({"shell with no hole",
                         [=](const recursive_bbox& t, std::vector<uint32_t>* out) {
                             return recursive_bbox_query_shell(t, a, r, 0.0f, item_box, collect, out);
                         },
                         [=](const item& it) { return bbox_sphere_overlap(load(a), r, aligned(it)); }});
    }
    return cases;
}

// Returns how many (query, item) hits were compared, so that callers can
// tell the queries found something.
size_t expect_matches_brute_force(const recursive_bbox& tree, const std::vector<item>& items, uint32_t seed)
{
    size_t hits = 0;
    for (const query_case& c : random_queries(seed)) {
        std::vector<uint32_t> found;
        EXPECT_TRUE(c.query(tree, &found)) << c.name;
        std::vector<uint32_t> expected;
        for (const item& it : items) {
            if (c.brute(it)) {
                expected.push_back(it.id);
            }
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << c.name;
        hits += expected.size();
    }
    return hits;
}

TEST_F(recursive_bbox_test, QueriesAgreeWithABruteForceScan)
{
    const std::vector<item> items = random_items(600, 7);
    const uint64_t top_before = scratch.top;
    uint64_t size = 0;
    const recursive_bbox* tree = build(items, nullptr, &size);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(scratch.top, top_before);  // the build gives its working memory back
    EXPECT_FALSE(recursive_bbox_building());
    EXPECT_EQ(tree->item_size, sizeof(item));
    EXPECT_GT(tree->depth, 3u);
    EXPECT_GT(expect_matches_brute_force(*tree, items, 11), 500u);

    // Every point query aimed at an item's centre finds at least that item.
    for (const item& it : items) {
        const vector3 c = (it.min + it.max) * 0.5f;
        std::vector<uint32_t> found;
        recursive_bbox_query_point(*tree, c, item_box, collect, &found);
        ASSERT_NE(std::find(found.begin(), found.end(), it.id), found.end());
    }
}

TEST_F(recursive_bbox_test, RelocatedCopyAnswersLikeTheBuiltTree)
{
    const std::vector<item> items = random_items(300, 21);
    uint64_t size = 0;
    const recursive_bbox* tree = build(items, nullptr, &size);
    ASSERT_NE(tree, nullptr);
    // The copy sits after 16 bytes of other data in a bigger block, as inside
    // world data, with the original's pointers still in it.
    std::vector<uint64_t> storage((size + 32) / 8 + 1, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(storage.data());
    std::memcpy(bytes + 16, tree, size);
    uint64_t offset = 16;
    std::vector<uint32_t> relocated_items;
    const recursive_bbox* copy = recursive_bbox_relocate(
        bytes, storage.size() * 8, &offset,
        [](void* p, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(read_item(p).id); },
        &relocated_items);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(offset, 16 + size);
    EXPECT_EQ(copy->depth, tree->depth);
    std::sort(relocated_items.begin(), relocated_items.end());
    ASSERT_EQ(relocated_items.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(relocated_items[i], i);
    }
    // Wipe the original so that a pointer left behind would show.
    std::memset(const_cast<recursive_bbox*>(tree), 0xCD, size);
    expect_matches_brute_force(*copy, items, 12);
}

TEST_F(recursive_bbox_test, SmallOrStraddlingSetsStayOneLeaf)
{
    // Four items with the defaults, and six big boxes whose centres lie on
    // both sides of every middle while their boxes all cross it.
    std::vector<item> four = random_items(4, 3);
    std::vector<item> straddling;
    for (uint32_t i = 0; i < 6; ++i) {
        const float s = static_cast<float>(i) * 0.5f;
        straddling.push_back({i, {-50.0f + s, -50.0f + s, -50.0f + s}, {50.0f + s, 50.0f + s, 50.0f + s}});
    }
    for (const auto* items : {&four, &straddling}) {
        const recursive_bbox* tree = build(*items);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->depth, 0u);
        EXPECT_EQ(stored_count(reinterpret_cast<const uint8_t*>(tree->root)), static_cast<int64_t>(items->size()));
    }
    // The same six items split once the straddle ratio allows it.
    recursive_bbox_split_settings loose;
    loose.max_straddle_ratio = 2.0f;
    const recursive_bbox* split = build(straddling, &loose);
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(stored_count(reinterpret_cast<const uint8_t*>(split->root)), 0);
}

TEST_F(recursive_bbox_test, VisitReturningFalseStopsAtOnce)
{
    const std::vector<item> items = random_items(200, 5);
    const recursive_bbox* tree = build(items);
    ASSERT_NE(tree, nullptr);
    int visits = 0;
    const auto stop = [](const void*, void* user, const void*) {
        ++*static_cast<int*>(user);
        return false;
    };
    EXPECT_FALSE(recursive_bbox_query_box(*tree, {-1000, -1000, -1000}, {1000, 1000, 1000}, item_box, stop, &visits));
    EXPECT_EQ(visits, 1);

    // An item box callback that declines every item: nothing is visited.
    EXPECT_TRUE(recursive_bbox_query_box(
        *tree, {-1000, -1000, -1000}, {1000, 1000, 1000}, [](const void*, vector3*, vector3*, void*) { return false; },
        stop, &visits));
    EXPECT_EQ(visits, 1);
}

TEST_F(recursive_bbox_test, SegmentQueryHandsOverTheEntryPoint)
{
    const std::vector<item> items{{0, {10, -1, -1}, {12, 1, 1}}};
    const recursive_bbox* tree = build(items);
    ASSERT_NE(tree, nullptr);
    vector3 entry{};
    EXPECT_TRUE(recursive_bbox_query_segment(
        *tree, {0, 0, 0}, {20, 0, 0}, item_box,
        [](const void*, void* user, const void* data) {
            *static_cast<vector3*>(user) = *static_cast<const vector3*>(data);
            return true;
        },
        &entry));
    EXPECT_EQ(entry, (vector3{10, 0, 0}));
}

TEST_F(recursive_bbox_test, EmptyTreeVisitsNothing)
{
    uint64_t size = 0;
    const recursive_bbox* tree = build({}, nullptr, &size);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(size, 64u);
    std::vector<uint32_t> found;
    EXPECT_TRUE(recursive_bbox_query_sphere(*tree, {0, 0, 0}, 1e6f, item_box, collect, &found));
    EXPECT_TRUE(recursive_bbox_query_point(*tree, {0, 0, 0}, item_box, collect, &found));
    EXPECT_TRUE(found.empty());
}

TEST_F(recursive_bbox_test, DepthIsBoundedAndRecorded)
{
    // Points spread geometrically along x: every split peels off the farthest
    // one or two, so an unbounded build would go about 200 levels deep.
    std::vector<item> items;
    float x = 1.0f;
    for (uint32_t i = 0; i < 200; ++i, x *= 1.5f) {
        items.push_back({i, {x, 0, 0}, {x, 0, 0}});
    }
    recursive_bbox_split_settings settings;
    settings.min_items = 1;
    settings.min_extent = 0.0f;
    uint64_t size = 0;
    const recursive_bbox* tree = build(items, &settings, &size);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->depth, RECURSIVE_BBOX_MAX_DEPTH);
    for (const item& it : items) {
        std::vector<uint32_t> found;
        EXPECT_TRUE(recursive_bbox_query_point(*tree, it.min, item_box, collect, &found));
        ASSERT_EQ(found, std::vector<uint32_t>{it.id});
    }
    // A tree at the limit relocates.
    std::vector<uint64_t> storage(size / 8 + 1);
    std::memcpy(storage.data(), tree, size);
    uint64_t offset = 0;
    EXPECT_NE(recursive_bbox_relocate(storage.data(), size, &offset, nullptr, nullptr), nullptr);
}

TEST_F(recursive_bbox_test, BuilderRefusesMisuse)
{
    uint64_t size = 99;
    EXPECT_EQ(recursive_bbox_build(&size, nullptr, &blocks), nullptr);  // no build in progress
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(recursive_bbox_add(recursive_bbox_input{}));
    EXPECT_FALSE(recursive_bbox_begin(4, 0));

    const uint64_t top_before = scratch.top;
    ASSERT_TRUE(recursive_bbox_begin(1, sizeof(item)));
    EXPECT_FALSE(recursive_bbox_begin(1, sizeof(item)));  // one build at a time
    const item it{0, {0, 0, 0}, {1, 1, 1}};
    recursive_bbox_input in{};
    in.max = it.max;
    EXPECT_FALSE(recursive_bbox_add(in));  // no data
    in.data = &it;
    EXPECT_TRUE(recursive_bbox_add(in));
    EXPECT_FALSE(recursive_bbox_add(in));  // all the announced items are in
    // The block cannot live in the pool the build releases.
    EXPECT_EQ(recursive_bbox_build(&size, nullptr, &scratch), nullptr);
    EXPECT_FALSE(recursive_bbox_building());
    EXPECT_EQ(scratch.top, top_before);

    // A default pool too small for the arrays: refused, pool back at the mark.
    EXPECT_FALSE(recursive_bbox_begin(100000, sizeof(item)));
    EXPECT_EQ(scratch.top, top_before);
    EXPECT_FALSE(recursive_bbox_building());
    // An allocator that cannot take the block: null, the build ended.
    fixed_mempool<64> tiny("tiny", 16);
    ASSERT_TRUE(recursive_bbox_begin(1, sizeof(item)));
    EXPECT_TRUE(recursive_bbox_add(in));
    EXPECT_EQ(recursive_bbox_build(&size, nullptr, &tiny), nullptr);
    EXPECT_FALSE(recursive_bbox_building());
    EXPECT_EQ(scratch.top, top_before);

    jolib_set_default_pool(nullptr);
    EXPECT_FALSE(recursive_bbox_begin(1, sizeof(item)));
}

TEST_F(recursive_bbox_test, BuildThatRunsOutOfScratchFailsCleanly)
{
    // A default pool with room for the builder's arrays and not for splits.
    const std::vector<item> items = random_items(100, 8);
    ASSERT_TRUE(recursive_bbox_begin(100, sizeof(item)));
    const uint64_t arrays = scratch.top;
    uint64_t size = 0;
    ASSERT_NE(recursive_bbox_build(&size, nullptr, &blocks), nullptr);  // an empty tree ends the build
    std::vector<uint8_t> small_block(arrays + 64);
    mempool small(small_block.data(), small_block.size(), "small scratch", 16, 0);
    jolib_set_default_pool(&small);
    const uint64_t blocks_top = blocks.top;
    EXPECT_EQ(build(items, nullptr, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(small.top, 0u);
    EXPECT_EQ(blocks.top, blocks_top);
    EXPECT_FALSE(recursive_bbox_building());
}

// Stored blocks are file data: relocation checks them before writing anything.
class recursive_bbox_stored : public recursive_bbox_test {
protected:
    std::vector<uint8_t> stored(const std::vector<item>& items)
    {
        uint64_t size = 0;
        const recursive_bbox* tree = build(items, nullptr, &size);
        EXPECT_NE(tree, nullptr);
        const auto* p = reinterpret_cast<const uint8_t*>(tree);
        return std::vector<uint8_t>(p, p + size);
    }
    // Relocates a copy on an 8-byte boundary; the copy must stay untouched
    // when refused.
    bool relocates(const std::vector<uint8_t>& bytes, uint64_t start = 0)
    {
        std::vector<uint64_t> storage(bytes.size() / 8 + 1, 0);
        if (!bytes.empty()) {
            std::memcpy(storage.data(), bytes.data(), bytes.size());
        }
        uint64_t offset = start;
        int items = 0;
        const recursive_bbox* tree = recursive_bbox_relocate(
            storage.data(), bytes.size(), &offset, [](void*, void* user) { ++*static_cast<int*>(user); }, &items);
        if (tree == nullptr) {
            EXPECT_EQ(offset, start);
            EXPECT_EQ(items, 0);
            EXPECT_TRUE(bytes.empty() || std::memcmp(storage.data(), bytes.data(), bytes.size()) == 0);
        }
        return tree != nullptr;
    }
    static void put_i64(std::vector<uint8_t>* bytes, size_t at, int64_t v) { std::memcpy(bytes->data() + at, &v, 8); }
};

// The stored form, written out by hand: two items that split once on x.
TEST_F(recursive_bbox_stored, StoredFormMatchesTheLayout)
{
    std::vector<uint8_t> golden;
    const auto u64 = [&](uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            golden.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    const auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            golden.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    const auto f32 = [&](float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u32(bits);
    };
    const auto node = [&](int64_t count, vector3 lo, vector3 hi, uint64_t link) {
        u64(static_cast<uint64_t>(count));
        for (const float f : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z}) {
            f32(f);
        }
        u64(link);
    };
    // Links are offsets from the block here; the built block holds addresses.
    u64(4);                                // item size
    u64(1);                                // depth
    u64(24);                               // root
    node(0, {0, 0, 0}, {11, 1, 1}, 64);    // root, interior
    node(1, {10, 0, 0}, {11, 1, 1}, 144);  // first child: the upper half
    node(1, {0, 0, 0}, {1, 1, 1}, 148);    // second child
    u32(2);                                // the first child's item
    u32(1);                                // the second child's item
    const size_t link_fields[] = {16, 24 + 32, 64 + 32, 104 + 32};

    recursive_bbox_split_settings settings;
    settings.min_items = 1;
    settings.min_extent = 0.0f;
    const uint32_t ids[] = {1, 2};
    const vector3 mins[] = {{0, 0, 0}, {10, 0, 0}};
    ASSERT_TRUE(recursive_bbox_begin(2, 4));
    for (int i = 0; i < 2; ++i) {
        recursive_bbox_input in{};
        in.min = mins[i];
        in.max = mins[i] + vector3{1, 1, 1};
        in.data = &ids[i];
        ASSERT_TRUE(recursive_bbox_add(in));
    }
    uint64_t size = 0;
    const recursive_bbox* tree = recursive_bbox_build(&size, &settings, &blocks);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(size, golden.size());
    std::vector<uint8_t> built(reinterpret_cast<const uint8_t*>(tree), reinterpret_cast<const uint8_t*>(tree) + size);
    const uint64_t base = reinterpret_cast<uintptr_t>(tree);
    for (const size_t at : link_fields) {
        uint64_t link;
        std::memcpy(&link, built.data() + at, 8);
        link -= base;
        std::memcpy(built.data() + at, &link, 8);
    }
    EXPECT_EQ(built, golden);

    // Relocating the hand-written image (links as offsets, not addresses)
    // gives a tree that answers.
    std::vector<uint64_t> storage(golden.size() / 8 + 1);
    std::memcpy(storage.data(), golden.data(), golden.size());
    uint64_t offset = 0;
    const recursive_bbox* loaded = recursive_bbox_relocate(storage.data(), golden.size(), &offset, nullptr, nullptr);
    ASSERT_NE(loaded, nullptr);
    uint32_t found = 0;
    EXPECT_TRUE(recursive_bbox_query_point(
        *loaded, {10.5f, 0.5f, 0.5f},
        [](const void*, vector3* lo, vector3* hi, void*) {
            *lo = {-100, -100, -100};
            *hi = {100, 100, 100};
            return true;
        },
        [](const void* p, void* user, const void*) {
            std::memcpy(user, p, 4);
            return true;
        },
        &found));
    EXPECT_EQ(found, 2u);
}

TEST_F(recursive_bbox_stored, TruncatedBlocksAreRefused)
{
    const std::vector<uint8_t> bytes = stored(random_items(40, 9));
    ASSERT_TRUE(relocates(bytes));
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        ASSERT_FALSE(relocates(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut))) << cut;
    }
}

TEST_F(recursive_bbox_stored, BadHeadersAndCountsAreRefused)
{
    const std::vector<uint8_t> leaf = stored(random_items(3, 4));  // header, root leaf, 3 items
    ASSERT_EQ(leaf.size(), 24u + 40u + 3u * sizeof(item));
    struct bad_case {
        const char* name;
        size_t at;
        int64_t value;
    };
    const bad_case cases[] = {
        {"item size 0", 0, 0},
        {"item size past the block", 0, 1000},
        {"item size that wraps the product", 0, INT64_C(0x4000000000000000)},
        {"leaf count past the block", 24, 4},
        {"leaf count that wraps the product", 24, INT64_C(0x7FFFFFFFFFFFFFFF)},
        {"interior node without room for children", 24, 0},
    };
    for (const bad_case& c : cases) {
        std::vector<uint8_t> bytes = leaf;
        put_i64(&bytes, c.at, c.value);
        EXPECT_FALSE(relocates(bytes)) << c.name;
    }
    // An empty root needs nothing after it; a header off its alignment and an
    // offset past the block are refused.
    std::vector<uint8_t> empty_root = leaf;
    put_i64(&empty_root, 24, -5);
    EXPECT_TRUE(relocates(empty_root));
    std::vector<uint8_t> shifted(4, 0);
    shifted.insert(shifted.end(), leaf.begin(), leaf.end());
    EXPECT_FALSE(relocates(shifted, 4));
    EXPECT_FALSE(relocates(leaf, leaf.size() + 8));
}

TEST_F(recursive_bbox_stored, TreesDeeperThanTheQueryStacksAreRefused)
{
    // A chain of interior nodes, each with an empty sibling: the deepest
    // node sits at `levels`.
    const auto chain = [](uint32_t levels) {
        std::vector<uint8_t> bytes(24 + 40 + levels * 80, 0);
        const int64_t item_size = 8;
        std::memcpy(bytes.data(), &item_size, 8);
        for (uint32_t level = 0; level < levels; ++level) {
            const size_t pair = 24 + 40 + level * 80;
            put_i64(&bytes, pair + 40, -1);
            put_i64(&bytes, pair, level + 1 == levels ? -1 : 0);
        }
        return bytes;
    };
    EXPECT_TRUE(relocates(chain(RECURSIVE_BBOX_MAX_DEPTH)));
    EXPECT_FALSE(relocates(chain(RECURSIVE_BBOX_MAX_DEPTH + 1)));
}

}  // namespace
