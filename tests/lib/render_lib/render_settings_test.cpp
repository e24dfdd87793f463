#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "lib/render_lib/rl_render_settings.h"

namespace {

TEST(render_settings, every_name_reaches_the_float_at_its_record_position)
{
    auto settings = std::make_unique<rl_render_settings>();
    const float* const first = &(settings.get()->*rl_render_setting_rows[0].field);
    std::set<std::string> names;
    for (int32_t i = 0; i < RL_RENDER_SETTINGS_NAMED; ++i) {
        const rl_render_setting_row& row = rl_render_setting_rows[i];
        SCOPED_TRACE(row.name);
        names.insert(row.name);
        // The list's order is the record's layout.
        EXPECT_EQ(&(settings.get()->*row.field), first + i);
        float value = -1.0f;
        ASSERT_TRUE(rl_render_settings_get_float(settings.get(), row.name, &value));
        EXPECT_EQ(value, row.full_default);
        rl_render_settings_set_float(settings.get(), row.name, float(1000 + i));
        EXPECT_EQ(settings.get()->*row.field, float(1000 + i));
    }
    EXPECT_EQ(names.size(), size_t(RL_RENDER_SETTINGS_NAMED));
    EXPECT_EQ(&settings->unnamed[0], first + RL_RENDER_SETTINGS_NAMED);
}

TEST(render_settings, names_ignore_case_and_unknown_names_change_nothing)
{
    auto settings = std::make_unique<rl_render_settings>();
    EXPECT_FALSE(settings->names_built);
    float value = 0.0f;
    ASSERT_TRUE(rl_render_settings_get_float(settings.get(), "HDR_ev_MIN", &value));
    EXPECT_EQ(value, -12.0f);
    EXPECT_TRUE(settings->names_built);
    rl_render_settings_set_float(settings.get(), "hdr_ev_min", -3.0f);
    EXPECT_EQ(settings->hdr_EV_min, -3.0f);

    const rl_render_settings before = *settings;
    rl_render_settings_set_float(settings.get(), "no_such_setting", 5.0f);
    value = 42.0f;
    EXPECT_FALSE(rl_render_settings_get_float(settings.get(), "no_such_setting", &value));
    EXPECT_EQ(value, 42.0f);
    for (const rl_render_setting_row& row : rl_render_setting_rows) {
        EXPECT_EQ(settings.get()->*row.field, before.*row.field) << row.name;
    }
}

TEST(render_settings, the_full_and_member_forms_hold_their_defaults)
{
    auto full = std::make_unique<rl_render_settings>();
    EXPECT_EQ(full->directional_front_light_intensity, 0.4f);
    EXPECT_EQ(full->dof_focus_end_b, 50.0f);
    EXPECT_EQ(full->motion_blur_amount_scale, 1.2f);
    EXPECT_EQ(full->unnamed[0], 0.02f);
    EXPECT_EQ(full->unnamed[3], 6.0f);

    auto member = std::make_unique<rl_render_settings>();
    rl_render_settings_init_member(member.get());
    int32_t set = 0;
    for (const rl_render_setting_row& row : rl_render_setting_rows) {
        set += row.in_member_form;
        EXPECT_EQ(member.get()->*row.field, row.in_member_form ? row.member_default : 0.0f) << row.name;
    }
    EXPECT_EQ(set, 53);
    EXPECT_EQ(member->hdr_adapt_time, 0.2f);
    EXPECT_EQ(member->dof_focus_far, 1.0f);
    EXPECT_EQ(member->hdr_key_value, 0.18f);
    EXPECT_EQ(member->albedo_adjust_enabled, 0.0f);
    EXPECT_EQ(member->water_shadow_scale, 8.0f);
    EXPECT_EQ(member->ssao_me_hierarchy_depth, 0.0f);
}

TEST(render_settings, a_copy_builds_its_own_name_table)
{
    auto original = std::make_unique<rl_render_settings>();
    float value = 0.0f;
    rl_render_settings_get_float(original.get(), "vl_enable", &value);
    auto copy = std::make_unique<rl_render_settings>(*original);
    EXPECT_FALSE(copy->names_built);
    rl_render_settings_set_float(copy.get(), "vl_enable", 0.0f);
    EXPECT_EQ(copy->vl_enable, 0.0f);
    EXPECT_EQ(original->vl_enable, 1.0f) << "the copy's names point at its own floats";
}

}  // namespace
