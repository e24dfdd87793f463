#include "game/gamewide/game_stream_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animc/animc.h"
#include "lib/animlib/anim_clip.h"
#include "lib/jolib/stream2/stream2_types.h"
#include "lib/jolib/util/memory/mempool.h"

namespace {

class game_stream_types : public ::testing::Test {
protected:
    void SetUp() override
    {
        stream2_types_clear();
        ASSERT_TRUE(game_stream_container_types_register(&names));
        ASSERT_TRUE(game_stream_prim_types_register(&names, 0));
    }
    void TearDown() override { stream2_types_clear(); }

    fixed_mempool<64 * 1024> names{"stream type names", 1};
};

struct container_case {
    uint8_t id;
    const char* name;
    uint8_t allocator;
    uint8_t prepackaged;
    uint8_t flags;
    uint32_t budget_us;
};

// Written out by hand: the definition files name these types, so a drift in
// the shared list shows here.
const container_case k_containers[] = {
    {1, "Vehicle", 1, 0, 0, 0},
    {2, "Vehicle Fully Customizable", 2, 0, 0, 0},
    {3, "Items Preload Mempool", 7, 0, 0, 0},
    {4, "Items", 7, 0, 0, 0},
    {5, "Items Preload", 7, 0, 0, 0},
    {6, "Weapon High Res", 17, 0, 0, 0},
    {7, "Character", 3, 0, 0, 0},
    {8, "Character High Res", 4, 0, 0, 0},
    {9, "Player", 6, 0, 0, 0},
    {10, "Cust Component", 10, 0, 0, 0},
    {11, "Cust Logo", 11, 0, 0, 0},
    {12, "Cust Composite", 12, 0, 0, 0},
    {13, "Cust Shaderball", 13, 0, 0, 0},
    {14, "Small static mesh", 15, 0, 0, 0},
    {15, "Large static mesh", 16, 0, 0, 0},
    {16, "Environmental item", 32, 0, 0, 0},
    {17, "Skybox", 18, 0, 0, 0},
    {18, "Cutscene", 8, 0, 0, 0},
    {19, "Zscene", 9, 0, 0, 0},
    {21, "UI", 20, 0, 0, 0},
    {22, "UI peg", 21, 0, 0, 0},
    {23, "Effects Preload", 22, 0, 0, 0},
    {24, "Effects (Vehicle)", 0, 0, 0, 0},
    {25, "Environment Effects", 28, 0, 0, 0},
    {26, "Decal", 23, 0, 0, 0},
    {27, "Level Always Loaded", 26, 0, 0, 0},
    {28, "Level Always Loaded Peg", 25, 0, 0, 0},
    {29, "Zone", 28, 38, 3, 750},
    {30, "Zone (High LOD)", 29, 38, 0, 0},
    {31, "Interior zone", 31, 38, 3, 750},
    {32, "Large interior zone", 28, 38, 3, 750},
    {33, "mission", 32, 0, 0, 0},
    {34, "large mission", 33, 0, 0, 0},
    {35, "activity_type", 32, 0, 0, 0},
    {37, "level mesh for precache", 0, 0, 0, 0},
    {38, "Mission_Skybox", 18, 0, 0, 0},
    {39, "mission model data", 32, 0, 0, 0},
    {40, "large mission model data", 33, 0, 0, 0},
    {41, "Vehicle customization camera", 39, 0, 0, 0},
    {42, "LUT", 41, 0, 0, 0},
    {43, "Cubemaps", 0, 0, 0, 0},
    {44, "Obscurance", 42, 0, 0, 0},
};

const char* const k_prim_names[] = {
    nullptr,
    "Vehicles",
    "Vehicle cvtf",
    "Vehicle PEG",
    "Vehicle VFX",
    "Character mesh",
    nullptr,
    "Character morph",
    "Character cvtf",
    "Pcust mesh",
    "Pcust peg",
    "Pcust morph",
    "Pcust creation morph",
    "Customization Rig",
    "Pcust logo peg",
    "VFX",
    "Peg",
    "Low Mips",
    "AL peg",
    "Static Mesh",
    "Rig",
    "Anim File",
    "Material",
    "Cutscene File",
    "Cutscene Camera Script",
    "Lightset",
    "KAEL doc",
    "Kael LUA script",
    nullptr,
    "Zone (fast)",
    "Zone (slow)",
    "Level Mesh",
    "Mission LUA script",
    "Mission override table",
    "Activity table file",
    "Material Library",
    "Tree",
    "Foliage Mesh",
    "Light Curve",
    "Buffer",
    "Level Mesh Collision",
    "Animation file",
    "Mission Conversation",
    "Vehicle customization camera",
    "Zone header (fast)",
    "Zone header (slow)",
    "Obscurance",
};

TEST_F(game_stream_types, container_types_are_registered_under_their_exact_names)
{
    uint32_t registered = 0;
    for (uint32_t id = 0; id < STREAM2_TYPE_COUNT; ++id) {
        registered += stream2_container_type_get(static_cast<uint8_t>(id)) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(registered, GAME_STREAM_CONTAINER_TYPES);
    for (const container_case& c : k_containers) {
        const stream2_container_type* const type = stream2_container_type_get(c.id);
        ASSERT_NE(type, nullptr) << c.name;
        EXPECT_STREQ(type->name, c.name);
        EXPECT_EQ(stream2_container_type_find(c.name), c.id) << c.name;
        EXPECT_EQ(type->default_allocator_index, c.allocator) << c.name;
        EXPECT_EQ(type->prepackaged_allocator_index, c.prepackaged) << c.name;
        EXPECT_EQ(type->flags, c.flags) << c.name;
        EXPECT_EQ(type->time_budget_us, c.budget_us) << c.name;
    }
    EXPECT_EQ(stream2_container_type_get(20), nullptr);
    EXPECT_EQ(stream2_container_type_get(36), nullptr);
    // The names were copied: the registry does not point into the list.
    EXPECT_TRUE(names.owns(stream2_container_type_get(29)->name));
}

TEST_F(game_stream_types, prim_types_are_registered_under_their_exact_names)
{
    uint32_t registered = 0;
    for (uint32_t id = 0; id < STREAM2_TYPE_COUNT; ++id) {
        const stream2_prim_type* const type = stream2_prim_type_get(static_cast<uint8_t>(id));
        const char* const expected = id < std::size(k_prim_names) ? k_prim_names[id] : nullptr;
        if (expected == nullptr) {
            EXPECT_EQ(type, nullptr) << id;
            continue;
        }
        ++registered;
        ASSERT_NE(type, nullptr) << expected;
        EXPECT_STREQ(type->name, expected);
    }
    EXPECT_EQ(registered, GAME_STREAM_PRIM_TYPES);
    // Lookups ignore case.
    EXPECT_EQ(stream2_prim_type_find("zone (fast)"), 29);
    EXPECT_EQ(stream2_prim_type_find("ZONE HEADER (SLOW)"), 45);
    EXPECT_EQ(stream2_prim_type_find("Zone"), 0);
}

TEST_F(game_stream_types, prim_types_carry_their_extensions_alignments_and_flags)
{
    struct prim_case {
        uint8_t id;
        const char* cpu0;
        const char* cpu1;
        const char* gpu0;
        const char* gpu1;
        uint64_t cpu_alignment;
        uint64_t gpu_alignment;
        uint8_t flags;
        int hooks;  // 0 none, 1 peg, 2 always-loaded peg, 3 animation
    };
    const prim_case cases[] = {
        {1, ".ccar_pc", nullptr, ".gcar_pc", nullptr, 16, 256, 0x02, 0},
        {2, ".cvtf_pc", nullptr, nullptr, nullptr, 4, 4, 0, 0},
        {3, ".cpeg_pc", ".cvbm_pc", ".gpeg_pc", ".gvbm_pc", 8, 16, 0x02, 1},
        {8, ".cvtf_pc", nullptr, nullptr, nullptr, 4, 4, 0, 0},
        {17, ".cvbl_pc", ".cvbm_pc", ".gvbl_pc", ".gvbm_pc", 8, 16, 0x12, 1},
        {18, ".cpeg_pc", nullptr, ".gpeg_pc", nullptr, 8, 16, 0x12, 2},
        {22, "matlib_pc", nullptr, nullptr, nullptr, 16, 1, 0, 0},
        {25, nullptr, nullptr, nullptr, nullptr, 4, 4, 0, 0},
        {31, ".clmesh_pc", nullptr, ".glmesh_pc", nullptr, 128, 128, 0x02, 0},
        {39, "", nullptr, "", nullptr, 16, 256, 0x04, 0},
        {44, nullptr, nullptr, nullptr, nullptr, 4, 1, 0x08, 0},
        {41, ".anim_pc", nullptr, nullptr, nullptr, 16, 1, 0, 3},
        {46, ".occlusion", nullptr, nullptr, nullptr, 8, 1, 0x08, 0},
    };
    auto same = [](const char* a, const char* b) {
        return (a == nullptr || b == nullptr) ? a == b : std::string(a) == std::string(b);
    };
    for (const prim_case& c : cases) {
        const stream2_prim_type* const type = stream2_prim_type_get(c.id);
        ASSERT_NE(type, nullptr) << int{c.id};
        EXPECT_TRUE(same(type->cpu_extension[0], c.cpu0)) << int{c.id};
        EXPECT_TRUE(same(type->cpu_extension[1], c.cpu1)) << int{c.id};
        EXPECT_TRUE(same(type->gpu_extension[0], c.gpu0)) << int{c.id};
        EXPECT_TRUE(same(type->gpu_extension[1], c.gpu1)) << int{c.id};
        EXPECT_EQ(type->cpu_alignment, c.cpu_alignment) << int{c.id};
        EXPECT_EQ(type->gpu_alignment, c.gpu_alignment) << int{c.id};
        EXPECT_EQ(type->flags, c.flags) << int{c.id};
        const stream2_prim_load_fn loads[] = {nullptr, peg_prim_load, al_peg_prim_load, anim_prim_load};
        const stream2_prim_unload_fn unloads[] = {nullptr, peg_prim_unload, al_peg_prim_unload, anim_prim_unload};
        EXPECT_EQ(type->load, loads[c.hooks]) << int{c.id};
        EXPECT_EQ(type->unload, unloads[c.hooks]) << int{c.id};
    }
}

TEST_F(game_stream_types, an_animation_the_library_does_not_know_fails_to_load)
{
    uint8_t data[16] = {};
    EXPECT_FALSE(anim_prim_load("walk.anim_pc", nullptr, data, sizeof(data), nullptr, 0));
    EXPECT_FALSE(anim_prim_load(nullptr, nullptr, data, sizeof(data), nullptr, 0));
    anim_prim_unload("walk.anim_pc", nullptr, data, sizeof(data));  // unknown: ignored
}

}  // namespace

TEST_F(game_stream_types, an_animation_links_to_its_clip_and_unloads_by_its_table_mark)
{
    anim_clip_table_clear();
    animc_clip clip;
    clip.name = "walk";
    clip.rig_bones = {"root"};
    clip.frames = 30;
    clip.tracks = {{"root", {{0, {0.0f, 0.0f, 0.0f, 1.0f}}}, {{0, {0.0f, 0.0f, 0.0f}}, {30, {0.0f, 0.0f, 1.4f}}}, {}}};
    std::vector<uint8_t> data;
    std::string error;
    ASSERT_TRUE(animc_write(clip, &data, &error)) << error;

    const int32_t tabled = anim_clip_register("walk.animx", 0, true);
    EXPECT_TRUE(anim_prim_load("walk.anim_pc", nullptr, data.data(), data.size(), nullptr, 0));
    EXPECT_TRUE(anim_clip_is_playable(tabled));
    EXPECT_TRUE(anim_prim_load("walk.anim_pc", nullptr, data.data(), data.size(), nullptr, 0));  // already loaded
    anim_prim_unload("walk.anim_pc", nullptr, data.data(), data.size());
    EXPECT_FALSE(anim_clip_is_loaded(tabled));
    EXPECT_EQ(anim_clip_find("walk.animx"), tabled);  // a table's clip keeps its record

    const int32_t loose = anim_clip_register("run.animx", 0, false);
    EXPECT_TRUE(anim_prim_load("run.anim_pc", nullptr, data.data(), data.size(), nullptr, 0));
    EXPECT_TRUE(anim_clip_is_loaded(loose));
    anim_prim_unload("run.anim_pc", nullptr, data.data(), data.size());
    EXPECT_EQ(anim_clip_find("run.animx"), -1);  // a loose clip is forgotten
    // Malformed data does not load.
    const int32_t bad = anim_clip_register("bad.animx", 0, false);
    EXPECT_FALSE(anim_prim_load("bad.anim_pc", nullptr, data.data(), 40, nullptr, 0));
    EXPECT_FALSE(anim_clip_is_loaded(bad));
    anim_clip_table_clear();
}
