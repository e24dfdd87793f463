#include "game/gamewide/named_pools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/objects/object_types.h"
#include "lib/gamelib/world/ebn_world.h"
#include "lib/gamelib/world/world_memory.h"
#include "lib/jolib/stream2/stream2_allocator.h"
#include "lib/jolib/util/memory/mempool.h"
#include "platform/os/os.h"

namespace {

constexpr uint64_t KIB = 1024;
constexpr uint64_t MIB = 1024 * 1024;

uint64_t resident_bytes()
{
    os_memory_info info{};
    return os_memory_status(&info) ? info.working_set : 0;
}

// The pools, streaming allocators and sets as designed, transcribed once
// (a slot allocator's sizes are the totals of its slots).
struct pool_case {
    const char* name;
    uint64_t cpu;
    uint64_t gpu;
};
// "objects" (size 0 here): what the world's set-up takes for the 63
// registered types and 2,999 names, plus 51,200, raised to a multiple of
// 64 KiB; checked by objects_pool_holds_the_world.
const pool_case k_pools[] = {
    {"objects", 0, 0},
    {"containers", 4 * MIB, 0},
    {"perm texture", 8 * KIB, 8 * MIB},
    {"mip_streaming_scratch", 1 * MIB, 0},
    {"light volumes", 1966080, 0},
    {"font", 64 * KIB, 17 * MIB},
    {"dlc", 2 * MIB, 0},
    {"city", 6 * MIB, 0},
    {"audio", 32 * MIB, 0},
    {"cust slots", 1 * MIB, 86 * MIB},
    {"cust data", 1 * MIB, 0},
    {"vehicle_info", 1 * MIB, 0},
    {"player normal map", 1024, 0},
    {"player diffuse map", 1024, 0},
    {"externalized vehicle", 256 * KIB, 140 * MIB},
    {"anim table", 768 * KIB, 0},
    {"anim network", 1 * MIB, 0},
    {"weapon upgrade", 128 * KIB, 0},
    {"undergrowth", 4 * MIB, 0},
    {"animation", 24 * MIB, 0},
    {"cloth sim runtime cpu", 384 * KIB, 0},
    {"coop_player", 1 * MIB, 86 * MIB},
    {"interface", 3 * MIB, 47 * MIB},
    {"decals", 128 * KIB, 3 * MIB},
    {"lut", 1024, 192 * KIB},
};

struct allocator_case {
    uint32_t id;
    const char* name;
    uint64_t cpu;
    uint64_t gpu;
};
const allocator_case k_allocators[] = {
    {37, "morph preload mempool", 24 * MIB, 0},
    {6, "Player slots", 32 * KIB, 384 * KIB},
    {17, "weapon high res gpu", 16 * KIB, 22 * MIB},
    {18, "time of day", 6 * KIB, 152 * MIB},
    {24, "debug_superzone", 47300608, 594092032},
    {25, "test_level_mip_streaming", 4 * MIB, 704 * MIB},
    {28, "medium lod level allocator", 7 * 3162112, 7 * 27648000},
    {29, "high lod level allocator", 4 * MIB, 80 * MIB},
    {30, "mip_streaming", 4 * MIB, 704 * MIB},
    {26, "zone always loaded", 18 * MIB, 170 * MIB},
    {31, "interiors", 2 * MIB, 132 * MIB},
    {32, "modal gameplay", 2 * MIB, 33 * MIB},
    {33, "large modal gameplay", 4 * MIB, 165 * MIB},
    {38, "level container cache", 896 * KIB, 0},
    {40, "zone header cache", 2 * MIB, 0},
    {4, "Character high res slots", 38912, 60 * MIB},
    {15, "Small smesh slots", 16 * KIB, 8 * MIB},
    {16, "Large smesh slots", 8 * KIB, 12 * MIB},
    {8, "cutscene", 18849792, 608 * MIB},
    {5, "CS High Res slots", 4 * 38912, 240 * MIB},
    {1, "Vehicle slots", 10 * MIB, 160 * MIB},
    {3, "Character slots", 25 * 128 * KIB, 400 * MIB},
    {7, "item preload", 2 * MIB, 256 * MIB},
    {22, "effect preload", 3 * MIB, 32 * MIB},
    {14, "Compositing render target", 64 * KIB, 16809984},
    {12, "Customization compositing", 128 * KIB, 400 * MIB - 16809984},
    {36, "Texture compression scratch", 10 * MIB, 0},
    {13, "cust shaderball slots", 2 * KIB, 32 * KIB},
    {2, "Vehicle Fully Cust slots", 1 * MIB, 20 * MIB},
    {9, "zscene", 4 * MIB, 0},
    {10, "customization streaming", 35 * MIB, 0},
    {11, "customization logo", 512 * KIB, 0},
    {19, "interface streaming", 3 * MIB, 47 * MIB},
    {21, "interface image gpu compacting", 1 * MIB, 55 * MIB},
    {20, "Interface slots", 544768, 1024},
    {23, "decal mempool", 128 * KIB, 3 * MIB},
    {39, "vehicle_customization_cameras", 2 * MIB, 0},
    {41, "TOD_luts", 1024, 192 * KIB},
    {42, "Obscurance", 9449472, 0},
};

struct set_case {
    uint32_t number;
    std::vector<uint32_t> ids;
    bool active;
};
const set_case k_sets[] = {
    {3, {24, 25}, false},     {4, {28, 29, 30, 26, 31, 32}, true}, {5, {28, 29, 30, 26, 33}, false}, {0, {8, 5}, false},
    {1, {1, 3, 7, 22}, true}, {2, {14, 12, 36, 7, 22}, false},
};

// The streaming windows' blocks: the largest of a window's sets fills it.
struct window_case {
    std::vector<uint32_t> sets;
    uint64_t cpu;
    uint64_t gpu;
};
const window_case k_windows[] = {
    {{3, 4, 5}, 53592064, 704 * MIB + 628695040},
    {{0, 1, 2}, 18 * MIB + 128 * KIB, 848 * MIB},
};

// The budget, created once for the whole suite as the game does at start-up.
class named_pools : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // An early quit releases a budget that was never created.
        memory_release_game_pools();
        s_permanent.release_all();
        s_resident_before = resident_bytes();
        memory_create_game_pools(&s_permanent);
        memory_create_game_pools(&s_permanent);  // once only
        s_resident_after = resident_bytes();
    }
    static void TearDownTestSuite()
    {
        memory_release_game_pools();
        memory_release_game_pools();
    }

    static fixed_mempool<16 * MIB> s_permanent;
    static uint64_t s_resident_before;
    static uint64_t s_resident_after;
};

fixed_mempool<16 * MIB> named_pools::s_permanent("permanent", 4);
uint64_t named_pools::s_resident_before = 0;
uint64_t named_pools::s_resident_after = 0;

TEST_F(named_pools, every_pool_has_its_name_and_size_in_creation_order)
{
    uint32_t index = 0;
    for (const pool_case& c : k_pools) {
        named_pool_info info{};
        ASSERT_TRUE(game_pool_at(index++, &info)) << c.name;
        EXPECT_STREQ(info.name, c.name);
        if (c.cpu != 0) {
            EXPECT_EQ(info.cpu_size, c.cpu) << c.name;
        }
        EXPECT_EQ(info.gpu_size, c.gpu) << c.name;
        EXPECT_EQ(game_pool_find(c.name), info.pool) << c.name;
        if (c.gpu != 0) {
            EXPECT_EQ(game_pool_find((std::string(c.name) + " gpu").c_str()), info.pool->second_pool()) << c.name;
        }
    }
    named_pool_info info{};
    EXPECT_FALSE(game_pool_at(index, &info));

    // The split pools' halves carry the pool name with " cpu" and " gpu".
    EXPECT_STREQ(game_pool_find("font")->name, "font cpu");
    EXPECT_STREQ(game_pool_find("font")->second_pool()->name, "font gpu");
    EXPECT_EQ(game_pool_find("FONT GPU")->default_alignment(), 16u);
    EXPECT_EQ(game_pool_find("cust slots gpu")->default_alignment(), 256u);
    // The city pool is closed until the city load opens it.
    EXPECT_EQ(game_pool_find("city")->alloc(16), nullptr);
    EXPECT_NE(game_pool_find("containers")->alloc(16), nullptr);
    // The permanent blocks came from the permanent pool.
    EXPECT_TRUE(s_permanent.owns(game_pool_find("dlc")->get_base()));
    EXPECT_FALSE(s_permanent.owns(game_pool_find("audio")->get_base()));

    uint64_t ui_size = 0;
    EXPECT_NE(memory_ui_block(&ui_size), nullptr);
    EXPECT_EQ(ui_size, 8 * MIB);
}

// The "objects" pool is sized over the registered factories and takes the
// world's whole set-up: every pool, the lists, the table and the names.
TEST_F(named_pools, objects_pool_holds_the_world)
{
    ASSERT_EQ(object_types_registered(), 63u);
    v_allocator* const objects = game_pool_find("objects");
    ASSERT_NE(objects, nullptr);
    const uint64_t required = world_memory_required(63, 2999);
    EXPECT_GE(objects->total_bytes(), required + 51200);
    EXPECT_LT(objects->total_bytes(), required + 51200 + 64 * KIB);
    EXPECT_EQ(objects->total_bytes() % (64 * KIB), 0u);
    ebn_world world;
    EXPECT_TRUE(world.init(objects, nullptr, 63, 2999));
    EXPECT_EQ(world.object_capacity(), 28610u);
    EXPECT_LE(objects->used_bytes(), required + 51200);
    object_types_teardown_pools();
    objects->release_all();
}

TEST_F(named_pools, streaming_allocators_are_registered_under_their_ids)
{
    for (const allocator_case& c : k_allocators) {
        stream2_allocator* const allocator = stream2_allocator_from_index(c.id);
        ASSERT_NE(allocator, nullptr) << c.id << " " << c.name;
        EXPECT_STREQ(allocator->name, c.name) << c.id;
        EXPECT_EQ(stream2_allocator_index_by_name(c.name), c.id) << c.name;
        EXPECT_EQ(allocator->cpu_size(), c.cpu) << c.name;
        EXPECT_EQ(allocator->gpu_size(), c.gpu) << c.name;
    }
    for (const uint32_t unused : {34u, 35u, 43u, 254u}) {
        EXPECT_EQ(stream2_allocator_from_index(unused), nullptr) << unused;
    }
}

TEST_F(named_pools, windows_hold_their_sets_and_the_named_sets_are_active)
{
    for (const set_case& c : k_sets) {
        const stream2_allocator_set* const set = memory_stream_set(c.number);
        ASSERT_NE(set, nullptr) << c.number;
        ASSERT_EQ(set->count, c.ids.size()) << c.number;
        for (size_t i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ(set->items[i], stream2_allocator_from_index(c.ids[i])) << c.number << " " << i;
        }
        EXPECT_EQ(stream2_set_is_active(set) != 0, c.active) << c.number;
    }
    const stream2_allocator_set* const window_2 = memory_stream_window_2_set();
    ASSERT_NE(window_2, nullptr);
    ASSERT_EQ(window_2->count, 1);
    EXPECT_EQ(window_2->items[0], stream2_allocator_from_index(4));
    EXPECT_NE(stream2_set_is_active(window_2), 0);

    // The inactive sets' own allocators are locked; the shared ones serve.
    EXPECT_NE(stream2_allocator_from_index(33)->locked, 0);
    EXPECT_NE(stream2_allocator_from_index(24)->locked, 0);
    EXPECT_EQ(stream2_allocator_from_index(28)->locked, 0);
    EXPECT_EQ(stream2_allocator_from_index(7)->locked, 0);

    // An allocation in an active allocator lands inside its window range.
    stream2_allocator* const zone = stream2_allocator_from_index(26);
    void* cpu = nullptr;
    void* gpu = nullptr;
    ASSERT_EQ(zone->alloc(4096, 16, &cpu, 8192, 128, &gpu, "test", "test", nullptr), STREAM2_ALLOC_PLACED);
    EXPECT_TRUE(zone->overlaps_cpu(cpu, cpu));
    EXPECT_TRUE(zone->overlaps_gpu(gpu, gpu));
    zone->unlock(true);
}

// What a slip in the budget would break, whatever the sizes: one name per
// pool and per allocator, ids the allocator table can hold, and every set
// inside its window, the largest filling it.
TEST_F(named_pools, names_are_unique_ids_fit_the_table_and_sets_fit_their_windows)
{
    std::set<std::string> pool_names;
    named_pool_info info{};
    for (uint32_t i = 0; game_pool_at(i, &info); ++i) {
        EXPECT_TRUE(pool_names.insert(info.name).second) << info.name;
    }
    // Allocators are found by name without regard to case.
    std::set<std::string> allocator_names;
    for (uint32_t id = 0; id < 256; ++id) {
        const stream2_allocator* const a = stream2_allocator_from_index(id);
        if (a == nullptr) {
            continue;
        }
        EXPECT_TRUE(id >= 1 && id <= 254) << id;
        std::string lower = a->name;
        for (char& ch : lower) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        EXPECT_TRUE(allocator_names.insert(lower).second) << a->name;
    }

    const auto totals = [](const stream2_allocator_set* set) {
        std::pair<uint64_t, uint64_t> sum{0, 0};
        for (uint16_t i = 0; i < set->count; ++i) {
            sum.first += set->items[i]->cpu_size();
            sum.second += set->items[i]->gpu_size();
        }
        return sum;
    };
    for (const window_case& w : k_windows) {
        uint64_t largest_cpu = 0;
        uint64_t largest_gpu = 0;
        for (const uint32_t number : w.sets) {
            const stream2_allocator_set* const set = memory_stream_set(number);
            ASSERT_NE(set, nullptr) << number;
            const auto [cpu, gpu] = totals(set);
            EXPECT_LE(cpu, w.cpu) << "set " << number;
            EXPECT_LE(gpu, w.gpu) << "set " << number;
            largest_cpu = std::max(largest_cpu, cpu);
            largest_gpu = std::max(largest_gpu, gpu);
        }
        EXPECT_EQ(largest_cpu, w.cpu) << "window of set " << w.sets[0];
        EXPECT_EQ(largest_gpu, w.gpu) << "window of set " << w.sets[0];
    }
    // Window 2 (1 MiB, 86 MiB) holds its one set.
    const auto [cpu, gpu] = totals(memory_stream_window_2_set());
    EXPECT_LE(cpu, 1 * MIB);
    EXPECT_LE(gpu, 86 * MIB);
}

TEST_F(named_pools, memory_is_committed_only_when_used)
{
    const uint64_t reserved = memory_reserved_bytes();
    const uint64_t grown = s_resident_after > s_resident_before ? s_resident_after - s_resident_before : 0;
    std::printf("budget reserved %llu MiB; resident before %llu MiB, after %llu MiB (+%llu MiB)\n",
                static_cast<unsigned long long>(reserved / MIB),
                static_cast<unsigned long long>(s_resident_before / MIB),
                static_cast<unsigned long long>(s_resident_after / MIB), static_cast<unsigned long long>(grown / MIB));
    EXPECT_GT(reserved, 2900 * MIB);
    ASSERT_NE(s_resident_after, 0u);
    // Also under the sanitizers: pools poison only a band above their top.
    EXPECT_LT(grown, 64 * MIB);
}

}  // namespace
