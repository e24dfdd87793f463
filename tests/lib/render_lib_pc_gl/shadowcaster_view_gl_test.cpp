// The scene renderer's shadow-caster debug view on the OpenGL backend over
// Mesa: every instance that casts into a shadow cascade draws itself with
// the debug material, whose technique colours it by the number of cascades
// it casts into; instances that cast none are not drawn. Read back from an
// 8 x 2 target (a failing image is written as a BMP). Without a headless GL
// context the test is skipped (and fails under CI).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "lib/render_lib/rl_generic_visibility_manager.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "lib/render_lib/rl_scene.h"
#include "lib/render_lib/rl_scene_renderer.h"
#include "lib/render_lib/rl_test_entity.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib/rl_visibility_group.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_ngen_scene_renderer.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "lib/render_lib_pc/rl_texture_record.h"
#include "lib/render_lib_pc_gl/rl_gl_fixture.h"
#include "support/bmp_file.h"

namespace {

constexpr uint32_t k_scv_width = 8;
constexpr uint32_t k_scv_height = 2;

// An instance that draws a full-height band of the target (two texels wide,
// the `band`th from the left) with the current technique, culling off so
// that it draws whichever way it winds.
class scv_band : public rl_renderable_instance {
public:
    explicit scv_band(int32_t band_index) : band(band_index) {}
    void release() override {}
    void draw() override {}
    void render(uint32_t render_flags) override
    {
        modes.push_back(render_flags);
        const float x0 = -1.0f + 0.5f * float(band);
        const float x1 = x0 + 0.5f;
        const float quad[] = {x0, -1.0f, 0.5f, x1, -1.0f, 0.5f, x0, 1.0f, 0.5f,
                              x0, 1.0f,  0.5f, x1, -1.0f, 0.5f, x1, 1.0f, 0.5f};
        rl_gl_draw_positions(static_cast<rl_generic_state_manager*>(rl_get_state_manager()), quad, sizeof quad);
    }
    void list_parts(rl_scratch_list*, uint32_t) override {}
    void self_gather(rl_pass_context*, rl_scratch_list*) override {}

    int32_t band;
    std::vector<uint32_t> modes;
};

class shadowcaster_view_gl : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* why = rl_gl_start(&renderer, &egl, SKYLINE_SHADER_DIR)) {
            GTEST_SKIP() << why;
        }
        r = rl_generic_renderer_get();
        m = static_cast<rl_generic_state_manager*>(rl_get_state_manager());
        target = rl_gl_bind_test_target(m, int32_t(k_scv_width), int32_t(k_scv_height));
        const matrix44 identity = rl_matrix44_identity;
        m->set_camera(identity, identity);
        rl_state_manager_set_object_transform(m, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}});
        scene = std::make_unique<rl_test_scene>(16);
        sr = rl_ngen_scene_renderer_create();
        sr->scene = scene->scene;
        sr->initialise(nullptr);
    }

    void TearDown() override
    {
        if (sr != nullptr) {
            rl_ngen_scene_renderer_destroy(sr);
        }
        bands.clear();
        scene.reset();
        if (target != 0) {
            rl_state_manager_set_render_targets(m, rl_target_binding{});
            rl_texture_release(target);
        }
    }

    // A visible instance casting into the given view bits.
    scv_band* band(int32_t index, uint32_t views)
    {
        bands.push_back(std::make_unique<scv_band>(index));
        scv_band* const b = bands.back().get();
        b->group->visible_views[b->group_slot] = views;
        sr->instances.items[sr->instances.count++] = b;
        return b;
    }

    std::unique_ptr<gpu::Platform> egl;  // outlives the renderer
    rl_test_renderer renderer{rl_gl_unstarted()};
    rl_generic_renderer* r = nullptr;
    rl_generic_state_manager* m = nullptr;
    uint32_t target = 0;
    std::unique_ptr<rl_test_scene> scene;
    std::vector<std::unique_ptr<scv_band>> bands;
    rl_ngen_scene_renderer* sr = nullptr;
};

TEST_F(shadowcaster_view_gl, casters_are_coloured_by_their_cascades)
{
    const uint32_t cascades = sr->scene->visibility_manager->shadow_cascade_mask;
    ASSERT_EQ(cascades, 0xF0u);
    scv_band* const one = band(0, 0x1 | 0x10);  // one cascade: green
    scv_band* const three = band(1, 0x70);      // three: orange
    scv_band* const all = band(2, 0xF3);        // four: red
    scv_band* const none = band(3, 0x3);        // casts into none: not drawn
    const float clear_colour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    r->immediate_context->ClearRenderTargetView(rl_texture_get_rtv(target), clear_colour);

    sr->shadowcaster_view = 1;
    rl_scene_renderer_draw_shadowcaster_view(sr, false);
    ASSERT_NE(rl_scene_renderer_shadowcaster_material_id(sr), 0xFFFFu) << "the debug material is built";
    for (const scv_band* b : {one, three, all}) {
        EXPECT_EQ(b->modes, std::vector<uint32_t>{3}) << b->band;
    }
    EXPECT_TRUE(none->modes.empty());

    // Expected colours: the debug table's, in bytes; the last band stays clear.
    std::vector<std::vector<int>> expected;
    for (const uint32_t views : {0x10u, 0x70u, 0xF0u}) {
        const float* const c = rl_scene_renderer_shadowcaster_color(views);
        expected.push_back({int(c[0] * 255.0f + 0.5f), int(c[1] * 255.0f + 0.5f), int(c[2] * 255.0f + 0.5f)});
    }
    expected.push_back({0, 0, 255});
    EXPECT_EQ(expected[1], (std::vector<int>{255, 128, 0})) << "orange";
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < k_scv_height; ++y) {
        for (uint32_t x = 0; x < k_scv_width; ++x) {
            const std::vector<uint8_t> t =
                rl_gl_read_texel(r->device, r->immediate_context, rl_texture_from_handle(target)->texture, x, y, 4);
            ASSERT_EQ(t.size(), 4u);
            pixels.insert(pixels.end(), t.begin(), t.end());
            const std::vector<int>& want = expected[x / 2];
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(int(t[size_t(c)]), want[size_t(c)], 1) << "texel " << x << ", " << y << " channel " << c;
            }
        }
    }
    if (HasFailure()) {
        write_bmp("shadowcaster_view_gl.bmp", pixels, int(k_scv_width), int(k_scv_height));
    }
    // Off again: nothing is drawn.
    sr->shadowcaster_view = 0;
    rl_scene_renderer_draw_shadowcaster_view(sr, false);
    EXPECT_EQ(one->modes.size(), 1u);
}

}  // namespace
