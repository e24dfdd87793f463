#include <gtest/gtest.h>

#include <algorithm>

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_color_corrector.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "lib/render_lib_pc/rl_texture_record.h"

namespace {

TEST(render_texture_manager, shared_targets_are_made_at_their_sizes)
{
    rl_test_renderer renderer;
    rl_generic_render_texture_manager* const manager = rl_render_texture_manager_get();
    ASSERT_NE(manager, nullptr);
    struct target_case {
        int32_t id;
        uint32_t width;
        uint32_t height;
        uint32_t slices;
        bool depth;
    };
    const target_case cases[] = {
        {RL_RENDER_TEXTURE_LATE_COLOR, 1280, 720, 1, false},
        {RL_RENDER_TEXTURE_GBUFFER_DEPTH, 1280, 720, 1, true},
        {RL_RENDER_TEXTURE_LATE_DEPTH, 1280, 720, 1, true},
        {RL_RENDER_TEXTURE_CAPTURE, 1280, 720, 1, false},
    };
    for (const target_case& c : cases) {
        const rl_texture_record* const record = rl_render_texture_get(manager, c.id);
        ASSERT_NE(record, nullptr) << c.id;
        ASSERT_NE(record->texture, nullptr) << c.id;
        EXPECT_EQ(record->desc.width, c.width) << c.id;
        EXPECT_EQ(record->desc.height, c.height) << c.id;
        EXPECT_EQ(record->desc.array_size, c.slices) << c.id;
        EXPECT_EQ((record->desc.bind_flags & RL_TEXTURE_BIND_DEPTH_STENCIL) != 0, c.depth) << c.id;
    }
    // The cube target is made by the first face that prepares it.
    EXPECT_EQ(rl_render_texture_get(manager, RL_RENDER_TEXTURE_REFLECTION_CUBE), nullptr);
    call_trace_clear();
    rl_render_texture_manager_prepare(RL_RENDER_TEXTURE_REFLECTION_CUBE);
    rl_render_texture_manager_refresh(RL_RENDER_TEXTURE_REFLECTION_CUBE);
    rl_render_texture_manager_activate(RL_RENDER_TEXTURE_REFLECTION_CUBE);
    const rl_texture_record* const cube = rl_render_texture_get(manager, RL_RENDER_TEXTURE_REFLECTION_CUBE);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->desc.width, uint32_t(RL_RENDER_TEXTURE_REFLECTION_CUBE_SIZE));
    EXPECT_EQ(cube->desc.array_size, 6u);
    EXPECT_NE(cube->desc.misc_flags & RL_TEXTURE_MISC_CUBE, 0u);
    const std::vector<std::string> calls = call_trace_get();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "rl_render_texture_manager_prepare"), 1);
    // Window-sized targets follow the window; the cube stays.
    rl_render_texture_manager_release_sized_targets(manager);
    EXPECT_EQ(rl_render_texture_get(manager, RL_RENDER_TEXTURE_CAPTURE), nullptr);
    EXPECT_NE(rl_render_texture_get(manager, RL_RENDER_TEXTURE_REFLECTION_CUBE), nullptr);
    EXPECT_TRUE(rl_render_texture_manager_recreate_sized_targets(manager));
    EXPECT_NE(rl_render_texture_get(manager, RL_RENDER_TEXTURE_CAPTURE), nullptr);
    EXPECT_EQ(rl_render_texture_get(manager, RL_RENDER_TARGETS), nullptr);
}

TEST(render_texture_manager, the_colour_corrector_is_made_and_initialised)
{
    rl_test_renderer renderer;
    rl_generic_color_corrector* const corrector = rl_generic_color_corrector_create();
    ASSERT_NE(corrector, nullptr);
    EXPECT_FALSE(corrector->initialised);
    corrector->init();
    EXPECT_TRUE(corrector->initialised);
    corrector->release();
}

}  // namespace
