// The shipped techniques (the content tool's build folder, the files of
// cache/shaders.qpf_pc) on the OpenGL backend over Mesa: every program
// compiles, every pass draws into a 4 x 4 target without an error, the
// primitive vertex formats feed the primitive vertex shaders, and the
// default technique drawn through the state cache colours a quad. Without a
// headless GL context the tests are skipped (and fail under CI).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_shader.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_vertex_format_library.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "lib/render_lib_pc/rl_resource_manager.h"
#include "lib/render_lib_pc/rl_shader_file.h"
#include "lib/render_lib_pc/rl_texture_record.h"
#include "lib/render_lib_pc/rl_vertex_buffer.h"
#include "lib/render_lib_pc_gl/rl_gl_fixture.h"
#include "platform/gpu/gpu_gl.h"
#include "support/debug_capture.h"

namespace {

const char* const k_prim_techniques[] = {"rl_prim_2d", "rl_prim_2d_tex", "rl_prim_2d_bink", "rl_prim_3d",
                                         "rl_prim_3d_tex"};

class shaders_gl : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* why = rl_gl_start(&renderer, &egl, SKYLINE_SHADER_DIR)) {
            GTEST_SKIP() << why;
        }
        r = rl_generic_renderer_get();
        m = static_cast<rl_generic_state_manager*>(rl_get_state_manager());
        target = rl_gl_bind_test_target(m, 4, 4);
    }

    void TearDown() override
    {
        if (target != 0) {
            rl_state_manager_set_render_targets(m, rl_target_binding{});
            rl_texture_release(target);
        }
    }

    rl_generic_vertex_format_library* formats()
    {
        return static_cast<rl_generic_vertex_format_library*>(rl_vertex_format_library::instance());
    }

    // The RGBA bytes of texel (x, y) of the target.
    std::vector<uint8_t> texel(uint32_t x, uint32_t y)
    {
        return rl_gl_read_texel(r->device, r->immediate_context, rl_texture_from_handle(target)->texture, x, y, 4);
    }

    void clear(const float rgba[4]) { r->immediate_context->ClearRenderTargetView(rl_texture_get_rtv(target), rgba); }

    std::unique_ptr<gpu::Platform> egl;  // outlives the renderer
    rl_test_renderer renderer{rl_gl_unstarted()};
    rl_generic_renderer* r = nullptr;
    rl_generic_state_manager* m = nullptr;
    uint32_t target = 0;
};

TEST_F(shaders_gl, every_shipped_program_compiles_and_every_pass_draws)
{
    ASSERT_GE(rl_shader_file_count(), 8);
    rl_shader_library* const library = rl_shader_library::instance();
    EXPECT_GE(library->default_technique, 0);
    EXPECT_GE(library->depth_technique_b, 0);
    for (int32_t f = 0; f < rl_shader_file_count(); ++f) {
        const rl_shader_image* const image = rl_shader_file_image(f);
        const char* const name = rl_shader_file_name(f);
        const rl_shader_program_entry* const tables[3] = {image->vertex_programs, image->geometry_programs,
                                                          image->pixel_programs};
        const int32_t counts[3] = {image->vertex_count, image->geometry_count, image->pixel_count};
        const char* const stages[3] = {"vertex", "geometry", "pixel"};
        for (int k = 0; k < 3; ++k) {
            for (int32_t i = 0; i < counts[k]; ++i) {
                const rl_shader_prog* const program = tables[k][i].program;
                ASSERT_NE(program, nullptr) << name << " " << stages[k] << " " << i;
                EXPECT_NE(program->device_handle, RL_NULL_HANDLE) << name << " " << stages[k] << " program " << i;
            }
        }
        rl_generic_shader shader;
        ASSERT_TRUE(shader.init(name, image));
        for (int32_t pass = 0; pass < image->pass_count; ++pass) {
            debug_error_capture errors;
            rl_state_manager_set_shader(m, &shader, pass);
            rl_set_vertex_format(formats(), -1);
            ASSERT_TRUE(rl_state_manager_flush(m)) << name << " pass " << pass;
            r->immediate_context->IASetPrimitiveTopology(gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            r->immediate_context->Draw(3, 0);
            texel(0, 0);
            EXPECT_TRUE(errors.lines.empty()) << name << " pass " << pass << ": " << errors.lines;
        }
        rl_state_manager_set_shader(m, nullptr, 0);
    }
}

TEST_F(shaders_gl, primitive_formats_feed_the_primitive_shaders_and_a_format_without_color_does_not)
{
    rl_generic_vertex_format_library* const library = formats();
    // The primitive renderer's 2D (28 bytes) and 3D (24 bytes) vertices.
    const rl_vertex_element vertex_2d[] = {{0, 3, 0, 255, 0}, {8, 1, 0, 255, 0}, {40, 14, 0, 255, 0}};
    const rl_vertex_element vertex_3d[] = {{0, 2, 0, 255, 0}, {8, 1, 0, 255, 0}, {40, 14, 0, 255, 0}};
    const int32_t format_2d = library->add_format({vertex_2d, 3});
    const int32_t format_3d = library->add_format({vertex_3d, 3});
    const int32_t no_color = library->add_format({vertex_3d, 2});
    ASSERT_GE(no_color, 0);
    rl_shader_library* const shaders = rl_shader_library::instance();
    for (const char* name : k_prim_techniques) {
        const int32_t technique = rl_shader_library_find_technique(shaders, name);
        ASSERT_GE(technique, 0) << name;
        const auto* const shader =
            static_cast<const rl_generic_shader*>(rl_shader_library_get_shader(shaders, technique));
        const bool two_d = std::strncmp(name, "rl_prim_2d", 10) == 0;
        EXPECT_NE(rl_generic_shader_get_input_layout(shader, 0, &library->formats[two_d ? format_2d : format_3d]),
                  nullptr)
            << name;
    }
    const auto* const prim_3d = static_cast<const rl_generic_shader*>(
        rl_shader_library_get_shader(shaders, rl_shader_library_find_technique(shaders, "rl_prim_3d")));
    debug_error_capture errors;
    EXPECT_EQ(rl_generic_shader_get_input_layout(prim_3d, 0, &library->formats[no_color]), nullptr);
    EXPECT_EQ(rl_generic_shader_get_input_layout(prim_3d, 0, &library->formats[no_color]), nullptr);
    const std::string header = "Creating input layout error for vertex shader [rl_prim_3d.fxo_pc_dx11]";
    const size_t first = errors.lines.find(header);
    EXPECT_NE(first, std::string::npos) << errors.lines;
    EXPECT_EQ(errors.lines.find(header, first + 1), std::string::npos);
}

TEST_F(shaders_gl, the_default_technique_colours_a_quad_drawn_through_the_state_cache)
{
    const float clear_colour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    clear(clear_colour);
    // A quad over the middle 2 x 2 texels, in clip space (identity camera
    // and object transform).
    const float quad[] = {-0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f,
                          -0.5f, 0.5f,  0.5f, 0.5f, -0.5f, 0.5f, 0.5f,  0.5f, 0.5f};
    const matrix44 identity = rl_matrix44_identity;
    m->set_camera(identity, identity);
    rl_state_manager_set_object_transform(m, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}});
    ASSERT_TRUE(rl_shader_library_set_technique(rl_shader_library::instance(), -1, 0, -1));
    rl_gl_draw_positions(m, quad, sizeof quad);
    EXPECT_EQ(texel(1, 1), (std::vector<uint8_t>{255, 0, 255, 255}));
    EXPECT_EQ(texel(2, 2), (std::vector<uint8_t>{255, 0, 255, 255}));
    EXPECT_EQ(texel(0, 0), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(texel(3, 3), (std::vector<uint8_t>{0, 0, 255, 255}));
}

}  // namespace
