#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "lib/render_lib/rl_material.h"
#include "lib/render_lib/rl_material_key_table.h"
#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_renderer_services.h"
#include "lib/render_lib/rl_scene_ops.h"

namespace {

// A material whose content is one number.
class valued_material : public rl_material_base {
public:
    explicit valued_material(uint32_t content) : value(content) {}
    void release() override {}
    uint32_t compute_hash() const override { return value * 2654435761u; }
    bool equals(const rl_material_base& other) const override
    {
        return static_cast<const valued_material&>(other).value == value;
    }
    uint32_t value;
};

TEST(material_key_table, finds_or_adds_keys_by_content)
{
    auto table = std::make_unique<rl_material_key_table>();
    valued_material a(1);
    valued_material same_as_a(1);
    valued_material b(2);
    const uint16_t entry = table->find_or_add({&a});
    const uint16_t free_head = table->free_head;
    EXPECT_EQ(table->find_or_add({&a}), entry) << "the same key twice";
    EXPECT_EQ(table->find_or_add({&same_as_a}), entry) << "an equal key record";
    EXPECT_EQ(table->free_head, free_head) << "no second free entry used";
    EXPECT_NE(table->find_or_add({&b}), entry);
    EXPECT_TRUE(table->add({&b}));
}

TEST(material_key_table, a_full_table_answers_none)
{
    auto table = std::make_unique<rl_material_key_data_table>();
    std::vector<std::unique_ptr<valued_material>> materials;
    for (uint32_t i = 0; i <= RL_MATERIAL_KEY_ENTRIES; ++i) {
        materials.push_back(std::make_unique<valued_material>(i));
    }
    for (uint32_t i = 0; i < RL_MATERIAL_KEY_ENTRIES; ++i) {
        ASSERT_TRUE(table->set_value({materials[i].get()}, materials[i].get())) << i;
    }
    valued_material& last = *materials.back();
    EXPECT_EQ(table->find_or_add({&last}), RL_MATERIAL_KEY_NONE);
    EXPECT_FALSE(table->add({&last}));
    EXPECT_FALSE(table->set_value({&last}, &last));
    EXPECT_EQ(table->find({&last}), RL_MATERIAL_KEY_NONE);
    // Keys already in still find their entries.
    const uint16_t entry = table->find_or_add({materials[5].get()});
    EXPECT_EQ(table->data[entry], materials[5].get());
}

TEST(material_library, shares_ids_and_defers_overrides)
{
    rl_material_library_reset();
    valued_material a(10);
    valued_material equal(10);
    valued_material override_material(11);
    const uint32_t id = rl_material_library_register(&a);
    ASSERT_NE(id, RL_MATERIAL_ID_NONE);
    EXPECT_EQ(rl_material_library_register(&equal), id);
    EXPECT_EQ(rl_material_library_register(&a), id);
    EXPECT_EQ(rl_material_from_id(id), &a);
    EXPECT_NE(a.flags & RL_MATERIAL_REGISTERED, 0u);

    // An override requested while deferred waits for scene operation 10.
    rl_scene_ops_begin_deferral();
    EXPECT_TRUE(rl_material_library_set_override(id, &override_material));
    EXPECT_EQ(rl_material_library_get_override(id), nullptr);
    EXPECT_EQ(rl_scene_ops_flush(), 1u);
    EXPECT_EQ(rl_material_library_get_override(id), &override_material);
    EXPECT_NE(override_material.flags & RL_MATERIAL_IS_OVERRIDE, 0u);
    EXPECT_FALSE(rl_material_library_set_override(9999, &override_material)) << "an unknown id";

    rl_scene_ops_begin_deferral();
    for (int i = 0; i < RL_MATERIAL_OVERRIDE_REQUESTS; ++i) {
        EXPECT_TRUE(rl_material_library_set_override(id, nullptr));
    }
    EXPECT_FALSE(rl_material_library_set_override(id, nullptr)) << "all request records in use";
    rl_scene_ops_flush();
    EXPECT_EQ(rl_material_library_get_override(id), nullptr);
    EXPECT_EQ(override_material.flags & RL_MATERIAL_IS_OVERRIDE, 0u);

    rl_material_library_release(&a);
    EXPECT_EQ(rl_material_from_id(id), nullptr);
    rl_material_library_reset();
}

TEST(renderer_services, cube_maps_sort_by_priority_then_distance)
{
    std::vector<rl_cubemap_order_entry> maps = {{1, {5, 0, 0}}, {0, {0, 9, 0}}, {1, {0, 0, 2}}};
    std::sort(maps.begin(), maps.end(), rl_cubemap_order);
    EXPECT_EQ(maps[0].priority, 0);
    EXPECT_EQ(maps[1].relative_position.z, 2.0f);
    EXPECT_EQ(maps[2].relative_position.x, 5.0f);
    // Priorities compare as unsigned 16-bit values.
    EXPECT_TRUE(rl_cubemap_order({0x7FFF, {}}, {0x8000, {}}));
}

TEST(renderer_services, scene_tone_defaults_and_the_fourth_word)
{
    rl_scene_tone tone{};
    rl_scene_tone_defaults(&tone);
    EXPECT_EQ(tone.enabled, 1);
    EXPECT_EQ(tone.luminance_weights[1], 0.7154f);
    EXPECT_EQ(tone.flag, 0);
    EXPECT_EQ(tone.values[2], 4.0f);
    EXPECT_EQ(tone.values[9], 0.4f);
    const uint32_t record[5] = {1, 2, 3, 0xABCD, 5};
    EXPECT_EQ(return_u32_field_12(record), 0xABCDu);
}

}  // namespace

TEST(shader_name_split, suffixes_give_type_and_variant)
{
    struct row {
        const char* path;
        const char* base;
        int32_t type;
        int32_t variant;
    };
    const row rows[] = {
        {"shaders/rl_prim_2d.fxo_pc_dx11", "rl_prim_2d", 0, 0},
        {"C:\\fx\\skin_BMS.fxo_pc_dx11", "skin", 1, 3},
        {"hair_bs.fxo", "hair", 1, 1},
        {"car_bmc", "car", 2, 3},
        {"car_mc", "car", 2, 2},
        {"glass_ts.x", "glass", 3, 2},
        {"tree_fd", "tree", 4, 0},
        {"grass_MV", "grass", 5, 2},
        {"_s", "", 1, 0},  // a suffix as long as the name matches
        {"s", "s", 0, 0},  // a longer suffix never does
        {"a.b/name", "name", 0, 0},
    };
    for (const row& r : rows) {
        char base[64];
        int32_t type = -1;
        int32_t variant = -1;
        ASSERT_TRUE(rl_shader_name_split(r.path, base, sizeof base, &type, &variant)) << r.path;
        EXPECT_STREQ(base, r.base) << r.path;
        EXPECT_EQ(type, r.type) << r.path;
        EXPECT_EQ(variant, r.variant) << r.path;
    }
    char small[4];
    int32_t type = -1;
    int32_t variant = -1;
    EXPECT_FALSE(rl_shader_name_split("longname_s", small, sizeof small, &type, &variant));
    EXPECT_STREQ(small, "");
}
