// A cube render-to-texture pass on the OpenGL backend: from the centre of a
// box whose six walls have colours of their own, each face of the cube
// target must show the wall it looks at, with a marker towards the face's
// up direction in its top half and one towards its right direction in its
// right half (the orientation and handedness of the face views). Without a
// headless GL context the test is skipped (and fails under CI).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_draw.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_to_texture_pass.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_render_to_texture_pass.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "lib/render_lib_pc/rl_texture_record.h"
#include "rl_gl_fixture.h"
#include "support/bmp_file.h"

namespace {

struct cube_wall {
    vector3 towards;
    vector3 up;     // the face's up and right directions in the cube
    vector3 right;  // map convention: rows run down, columns right
    uint8_t rgb[3];
};

// In face order: +X, -X, +Y, -Y, +Z, -Z.
const cube_wall k_cube_walls[RL_RTT_FACES] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {230, 20, 20}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {20, 230, 230}},
    {{0, 1, 0}, {0, 0, -1}, {1, 0, 0}, {20, 230, 20}}, {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}, {230, 20, 230}},
    {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {20, 20, 230}},  {{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}, {230, 230, 20}},
};
const uint8_t k_cube_up_marker[3] = {255, 255, 255};
const uint8_t k_cube_right_marker[3] = {60, 60, 60};

// A square of half size `half` around `centre` spanned by the axes a and b.
void cube_draw_square(rl_draw* draw, const vector3& centre, const vector3& a, const vector3& b, float half,
                      const uint8_t rgb[3])
{
    const uint32_t plain = 0;  // no blending, depth or culling: later squares cover earlier ones
    rl_set_draw_color(draw, rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f);
    rl_draw_begin_strip_3d(draw, &plain);
    if (uint8_t* const at = rl_draw_reserve_strip(draw, 2)) {
        const vector3 corners[4] = {centre - a * half - b * half, centre + a * half - b * half,
                                    centre - a * half + b * half, centre + a * half + b * half};
        for (int i = 0; i < 4; ++i) {
            rl_prim_vertex_3d v{corners[i].x, corners[i].y, corners[i].z, 0.0f, 0.0f, {rgb[2], rgb[1], rgb[0], 255}};
            std::memcpy(at + i * RL_PRIMITIVE_VERTEX_3D, &v, sizeof v);
        }
    }
    rl_draw_end_batch(draw);
}

// Draws the box's walls five units out, then the markers just in front of
// them, whatever face is current.
class cube_box_pass : public rl_generic_render_to_texture_pass {
public:
    void draw_scene(rl_batched_pass*, uint32_t) override
    {
        rl_draw* const draw = rl_draw::instance();
        for (const cube_wall& wall : k_cube_walls) {
            cube_draw_square(draw, wall.towards * 5.0f, wall.up, wall.right, 5.0f, wall.rgb);
        }
        for (const cube_wall& wall : k_cube_walls) {
            cube_draw_square(draw, wall.towards * 4.9f + wall.up * 2.5f, wall.up, wall.right, 1.0f, k_cube_up_marker);
            cube_draw_square(draw, wall.towards * 4.9f + wall.right * 2.5f, wall.up, wall.right, 1.0f,
                             k_cube_right_marker);
        }
    }
};

// The RGBA texels of one face of a cube texture (mip 0), rows top down.
std::vector<uint8_t> cube_read_face(gpu::Device* device, gpu::DeviceContext* context, gpu::Resource* resource,
                                    uint32_t face)
{
    gpu::Texture2DDesc d{};
    gpu::Texture2D* const staging = rl_gl_staging_copy(device, context, resource, &d);
    std::vector<uint8_t> out;
    if (staging == nullptr) {
        return out;
    }
    gpu::MappedSubresource m{};
    if (context->Map(staging, face * d.mip_levels, gpu::D3D11_MAP_READ, 0, &m) == gpu::S_OK) {
        for (uint32_t y = 0; y < d.height; ++y) {
            const uint8_t* const row = static_cast<const uint8_t*>(m.data) + y * m.row_pitch;
            out.insert(out.end(), row, row + d.width * 4);
        }
        context->Unmap(staging, face * d.mip_levels);
    }
    staging->Release();
    return out;
}

TEST(cube_capture_gl, each_face_shows_the_wall_it_looks_at_the_right_way_up)
{
    std::unique_ptr<gpu::Platform> egl;  // outlives the renderer
    rl_test_renderer renderer{rl_gl_unstarted()};
    if (const char* why = rl_gl_start(&renderer, &egl, SKYLINE_SHADER_DIR)) {
        GTEST_SKIP() << why;
    }
    rl_generic_renderer* const r = rl_generic_renderer_get();
    rl_camera* const camera = rl_camera_create();
    ASSERT_NE(camera, nullptr);
    camera->near_distance = 0.1f;
    camera->far_distance = 100.0f;
    rl_camera_update_matrices(camera);
    rl_render_texture_manager_prepare(RL_RENDER_TEXTURE_REFLECTION_CUBE);
    const rl_render_target_record* const target =
        rl_render_target_get(rl_render_texture_manager_get(), RL_RENDER_TEXTURE_REFLECTION_CUBE, nullptr);
    ASSERT_NE(target, nullptr);
    const rl_texture_record* const texture = rl_texture_from_handle(target->texture);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->texture, nullptr);

    cube_box_pass pass;
    for (int32_t face = 0; face < RL_RTT_FACES; ++face) {
        pass.set_face_targets(face, RL_RENDER_TEXTURE_REFLECTION_CUBE, RL_RTT_NO_TARGET);
    }
    rl_render_to_texture_pass_set_cube(&pass, camera, {0.0f, 0.0f, 0.0f});
    r->begin_frame();
    r->bind_back_buffer();
    pass.render(rl_rtt_renderers{});
    std::vector<std::vector<uint8_t>> faces;
    for (uint32_t face = 0; face < RL_RTT_FACES; ++face) {
        faces.push_back(cube_read_face(r->device, r->immediate_context, texture->texture, face));
    }
    r->end_frame();

    const int32_t side = target->width;
    ASSERT_EQ(target->height, side);
    struct probe {
        const char* what;
        int32_t x, y;  // in quarters of the side
        bool wall;     // the wall's colour, else the marker's
        const uint8_t* marker;
    };
    // Centre, up (top middle), right (middle right), and the opposite sides,
    // which show the wall.
    const probe probes[] = {
        {"centre", 2, 2, true, nullptr},
        {"up marker", 2, 1, false, k_cube_up_marker},
        {"right marker", 3, 2, false, k_cube_right_marker},
        {"bottom", 2, 3, true, nullptr},
        {"left", 1, 2, true, nullptr},
    };
    for (int32_t face = 0; face < RL_RTT_FACES; ++face) {
        const std::vector<uint8_t>& pixels = faces[size_t(face)];
        ASSERT_EQ(pixels.size(), size_t(side) * size_t(side) * 4) << face;
        for (const probe& p : probes) {
            const int32_t x = p.x * side / 4;
            const int32_t y = p.y * side / 4;
            const uint8_t* const got = &pixels[(size_t(y) * size_t(side) + size_t(x)) * 4];
            const uint8_t* const want = p.wall ? k_cube_walls[face].rgb : p.marker;
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(got[c], want[c], 2) << "face " << face << ", " << p.what << ", channel " << c;
            }
        }
    }
    if (HasFailure()) {
        for (int32_t face = 0; face < RL_RTT_FACES; ++face) {
            write_bmp("cube_capture_face_" + std::to_string(face) + ".bmp", faces[size_t(face)], side, side);
        }
    }
    camera->release();
    rl_gpu_platform_set(nullptr);
}

}  // namespace
