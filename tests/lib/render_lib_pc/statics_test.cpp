#include <gtest/gtest.h>

#include <string>

#include "lib/jolib/util/console/console.h"
#include "lib/render_lib/rl_renderer_services.h"
#include "lib/render_lib/rl_shadow_system.h"
#include "lib/render_lib/rl_static_objects.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"

namespace {

TEST(renderer_statics, the_shadow_switches_answer_on_the_console)
{
    rl_test_renderer renderer;
    ASSERT_NE(rl_shadow_system_get(), nullptr);
    EXPECT_EQ(console_execute("? Rl_shadow_map_stabilize"), 0);
    EXPECT_EQ(std::string(console_output()), "Rl_shadow_map_stabilize is TRUE\n");
    EXPECT_EQ(console_execute("? Rl_drop_shadow_enabled"), 0);
    EXPECT_EQ(std::string(console_output()), "Rl_drop_shadow_enabled is FALSE\n");

    EXPECT_EQ(console_execute("Rl_shadow_map_stabilize 0"), 0);
    EXPECT_FALSE(rl_shadow_system::m_shadow_map_uniform_stabilize);
    EXPECT_EQ(console_execute("Rl_drop_shadow_enabled"), 0);  // toggles
    EXPECT_TRUE(rl_shadow_system::m_drop_shadow_enabled);
    EXPECT_EQ(console_execute("help Rl_drop_shadow_enabled"), 0);
    EXPECT_EQ(std::string(console_output()),
              "Usage: Rl_drop_shadow_enabled [bool]\nSets/toggles rl_shadow_system::m_drop_shadow_enabled.\n");
    rl_shadow_system::m_shadow_map_uniform_stabilize = true;
    rl_shadow_system::m_drop_shadow_enabled = false;
    const console_command* const command = console_command_find("rl_shadow_map_stabilize");
    ASSERT_NE(command, nullptr);
    EXPECT_STREQ(command->help, "Toggles rl_shadow_system::m_shadow_map_uniform_stabilize");
}

TEST(renderer_statics, the_debug_palette_and_the_occluder_colours)
{
    // Stored blue, green, red, alpha.
    EXPECT_EQ(rl_debug_palette[1].r, 255);
    EXPECT_EQ(rl_debug_palette[1].b, 0);
    EXPECT_EQ(rl_debug_palette[3].b, 255);
    EXPECT_EQ(rl_debug_palette[7].g, 128);
    EXPECT_EQ(rl_debug_palette[14].r, 165);
    EXPECT_EQ(rl_debug_palette[16].b, 208);
    EXPECT_EQ(rl_debug_palette[18].g, 192);
    for (const rl_palette_color& c : rl_debug_palette) {
        EXPECT_EQ(c.a, 255);
    }
    const int entries[RL_OCCLUDER_COLORS] = {0, 2, 4, 3, 15};
    for (int i = 0; i < RL_OCCLUDER_COLORS; ++i) {
        const rl_palette_color& c = rl_debug_palette[entries[i]];
        EXPECT_EQ(rl_occluder_colors[i].x, c.r / 255.0f) << i;
        EXPECT_EQ(rl_occluder_colors[i].y, c.g / 255.0f) << i;
        EXPECT_EQ(rl_occluder_colors[i].z, c.b / 255.0f) << i;
        EXPECT_EQ(rl_occluder_colors[i].w, 1.0f) << i;
    }
    EXPECT_EQ(rl_occluder_colors[4].x, 238.0f / 255.0f);  // violet
    EXPECT_EQ(rl_simple_texture_technique, -1);
}

TEST(renderer_statics, com_release_releases_once_and_clears_the_pointer)
{
    gpu::NullPlatform platform;
    gpu::Factory* factory = nullptr;
    ASSERT_EQ(gpu::CreateDXGIFactory(platform, &factory), gpu::S_OK);
    factory->AddRef();  // a second reference shows the release count
    gpu::Factory* pointer = factory;
    com_release(&pointer);
    EXPECT_EQ(pointer, nullptr);
    com_release(&pointer);  // null: nothing
    EXPECT_EQ(factory->Release(), 0u) << "exactly one reference was dropped";
}

}  // namespace
