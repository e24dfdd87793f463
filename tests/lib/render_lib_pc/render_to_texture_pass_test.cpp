#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/math/matrix.h"
#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_generic_floating_decal_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_render_to_texture_pass.h"
#include "lib/render_lib/rl_scene.h"
#include "lib/render_lib/rl_skybox_renderable_instance.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib/rl_window_context.h"
#include "lib/render_lib_pc/rl_compositor.h"
#include "lib/render_lib_pc/rl_constant_block.h"
#include "lib/render_lib_pc/rl_generic_render_to_texture_pass.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_window_context.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "lib/render_lib_pc/rl_texture_record.h"
#include "support/counting_context.h"

namespace {

float rtt_element(const matrix44& m, int row, int column)
{
    float values[4];
    _mm_storeu_ps(values, m.row[row]);
    return values[column];
}

// What one face of a render saw.
struct rtt_face_record {
    int32_t face;
    int clears = 0;
    bool scene = false;
    float q = 0.0f;  // projection element (2, 2)
    float q_near = 0.0f;
    gpu::RenderTargetView* color = nullptr;
};

// A pass that logs its slots and the clears between binding and finishing
// each face, calling the device side for the rest.
class rtt_recording_pass : public rl_generic_render_to_texture_pass {
public:
    explicit rtt_recording_pass(const counting_context* counted) : m_counted(counted) {}
    void bind_face_targets(int32_t face) override
    {
        rl_generic_render_to_texture_pass::bind_face_targets(face);
        rl_state_manager* const manager = rl_get_state_manager();
        rtt_face_record record{face};
        record.q = rtt_element(manager->projection, 2, 2);
        record.q_near = rtt_element(manager->projection, 3, 2);
        record.color = rl_state_manager_get_targets(manager).colors[0];
        faces.push_back(record);
        m_clears_before = m_counted->count("ClearRenderTargetView") + m_counted->count("ClearDepthStencilView");
    }
    void draw_scene(rl_batched_pass*, uint32_t bits) override
    {
        faces.back().scene = true;
        scene_bits.push_back(bits);
    }
    void finish_face(int32_t face) override
    {
        faces.back().clears =
            m_counted->count("ClearRenderTargetView") + m_counted->count("ClearDepthStencilView") - m_clears_before;
        events.push_back("face " + std::to_string(face));
        rl_generic_render_to_texture_pass::finish_face(face);
    }
    void finish_target(int32_t id) override
    {
        events.push_back("target " + std::to_string(id));
        rl_generic_render_to_texture_pass::finish_target(id);
    }

    std::vector<rtt_face_record> faces;
    std::vector<uint32_t> scene_bits;
    std::vector<std::string> events;

private:
    const counting_context* m_counted;
    int m_clears_before = 0;
};

class render_to_texture : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = static_cast<rl_generic_state_manager*>(rl_get_state_manager());
        ASSERT_NE(manager, nullptr);
        manager->context = &counted;
        camera = rl_camera_create();
        camera->near_distance = 0.5f;
        camera->far_distance = 300.0f;
        rl_camera_update_matrices(camera);
        scene = rl_scene_create();
        skybox = rl_skybox_renderable_instance_create();
        scene->skybox = skybox;
        call_trace_clear();
        counted.clear();
    }
    void TearDown() override
    {
        scene->skybox = nullptr;
        skybox->release();
        scene->release();
        camera->release();
        manager->context = nullptr;
    }
    int traced(const char* name) const
    {
        const std::vector<std::string> calls = call_trace_get();
        return int(std::count(calls.begin(), calls.end(), name));
    }

    rl_test_renderer renderer;
    counting_context counted{rl_get_immediate_context()};
    rl_generic_state_manager* manager = nullptr;
    rl_camera* camera = nullptr;
    rl_scene* scene = nullptr;
    rl_skybox_renderable_instance* skybox = nullptr;
    rl_rtt_renderers renderers;
};

TEST_F(render_to_texture, cube_pass_renders_six_faces_without_clearing_and_prepares_its_target_once)
{
    rtt_recording_pass pass(&counted);
    for (int32_t face = 0; face < RL_RTT_FACES; ++face) {
        pass.set_face_targets(face, RL_RENDER_TEXTURE_REFLECTION_CUBE, RL_RTT_NO_TARGET);
        pass.face_far[face] = 20.0f + 10.0f * float(face);
    }
    rl_render_to_texture_pass_set_cube(&pass, camera, {1.0f, 2.0f, 3.0f});
    rl_render_to_texture_pass_set_scene(&pass, scene);
    rl_render_texture_manager_prepare(RL_RENDER_TEXTURE_REFLECTION_CUBE);  // the cube exists before the faces bind
    call_trace_clear();
    pass.render(renderers);
    ASSERT_EQ(pass.faces.size(), 6u);
    const uint32_t cube =
        rl_render_target_get(rl_render_texture_manager_get(), RL_RENDER_TEXTURE_REFLECTION_CUBE, nullptr)->texture;
    for (int32_t face = 0; face < RL_RTT_FACES; ++face) {
        const rtt_face_record& f = pass.faces[size_t(face)];
        EXPECT_EQ(f.clears, 0) << face;
        const float far_distance = 20.0f + 10.0f * float(face);
        const float q = far_distance / (far_distance - 0.5f);
        EXPECT_FLOAT_EQ(f.q, q) << face;
        EXPECT_FLOAT_EQ(f.q_near, -q * 0.5f) << face;
        EXPECT_NE(f.color, nullptr) << face;
        EXPECT_EQ(f.color, rl_texture_get_slice_rtv(cube, face)) << face;
    }
    // The faces share one target: it is prepared once, after the last face.
    EXPECT_EQ(traced("rl_render_texture_manager_prepare"), 1);
    EXPECT_EQ(pass.events.back(), "target 72");
    EXPECT_EQ(traced("rl_skybox_renderable_instance::render"), 6);
    EXPECT_TRUE(skybox->flag_a);
    EXPECT_FLOAT_EQ(camera->far_distance, 300.0f) << "the camera's far distance comes back";
}

TEST_F(render_to_texture, cube_face_that_ends_before_the_near_plane_is_not_drawn)
{
    rtt_recording_pass pass(&counted);
    rl_render_to_texture_pass_set_cube(&pass, camera, {0.0f, 0.0f, 0.0f});
    pass.face_far[3] = 0.5f;  // equal to the near distance: q would divide by zero
    pass.render(renderers);
    ASSERT_EQ(pass.faces.size(), 5u);
    for (const rtt_face_record& f : pass.faces) {
        EXPECT_NE(f.face, 3);
        EXPECT_TRUE(std::isfinite(f.q));
    }
}

TEST_F(render_to_texture, camera_pass_clears_and_finishes_per_target)
{
    const int32_t a = RL_RENDER_TEXTURE_LATE_COLOR;
    const int32_t b = RL_RENDER_TEXTURE_CAPTURE;
    rtt_recording_pass pass(&counted);
    pass.camera = camera;
    pass.set_face_targets(0, a, RL_RTT_NO_TARGET);
    pass.set_face_targets(1, a, RL_RTT_NO_TARGET);
    pass.set_face_targets(2, b, RL_RTT_NO_TARGET);
    for (int32_t face = 0; face < 3; ++face) {
        rl_render_to_texture_pass_set_visibility_bits(&pass, face, 1u << face);
    }
    EXPECT_EQ(rl_render_to_texture_pass_face_count(&pass), 3);
    pass.render(renderers);
    ASSERT_EQ(pass.faces.size(), 3u);
    EXPECT_EQ(pass.faces[0].clears, 1);
    EXPECT_EQ(pass.faces[1].clears, 0);
    EXPECT_EQ(pass.faces[2].clears, 1);
    const std::vector<std::string> expected = {"face 0", "face 1", "target " + std::to_string(a), "face 2",
                                               "target " + std::to_string(b)};
    EXPECT_EQ(pass.events, expected);
    EXPECT_EQ(pass.scene_bits, (std::vector<uint32_t>{1, 2, 4}));
    // The camera's own view and projection.
    EXPECT_FLOAT_EQ(rtt_element(manager->projection, 2, 2), rtt_element(camera->projection, 2, 2));
}

TEST_F(render_to_texture, faces_draw_the_floating_decals_and_reflected_lights_of_the_scene)
{
    rtt_recording_pass pass(&counted);
    pass.camera = camera;
    pass.set_face_targets(0, RL_RENDER_TEXTURE_LATE_COLOR, RL_RTT_NO_TARGET);
    pass.set_face_targets(1, RL_RENDER_TEXTURE_CAPTURE, RL_RTT_NO_TARGET);
    rl_render_to_texture_pass_set_visibility_bits(&pass, 0, 0x5);
    rl_render_to_texture_pass_set_visibility_bits(&pass, 1, 0x9);
    const int32_t decal_draws = rl_floating_decal_renderer_draw_calls();
    pass.render(renderers);
    EXPECT_EQ(rl_floating_decal_renderer_draw_calls(), decal_draws + 2);
    EXPECT_EQ(rl_floating_decal_renderer_last_mask(), 0x9u) << "the face's visibility bits";
    EXPECT_EQ(traced("rl_reflected_light_renderer_clear"), 2);
    EXPECT_EQ(traced("rl_reflected_light_renderer_draw"), 2);
    // Without decals the renderer is left alone.
    pass.draw_decals = false;
    pass.render(renderers);
    EXPECT_EQ(rl_floating_decal_renderer_draw_calls(), decal_draws + 2);
}

TEST_F(render_to_texture, an_opaque_overlay_replaces_the_scene_and_a_translucent_one_blends_over_it)
{
    struct overlay_case {
        float opacity;
        bool scene;
    };
    for (const overlay_case c : {overlay_case{1.0f, false}, overlay_case{0.5f, true}}) {
        rtt_recording_pass pass(&counted);
        pass.camera = camera;
        pass.set_targets(RL_RENDER_TEXTURE_LATE_COLOR, RL_RTT_NO_TARGET);
        pass.overlay_texture[0] = 3;
        pass.overlay_opacity[0] = c.opacity;
        const int32_t quads = rl_compositor_full_screen_quads();
        pass.render(renderers);
        ASSERT_EQ(pass.faces.size(), 1u);
        EXPECT_EQ(pass.faces[0].scene, c.scene) << c.opacity;
        EXPECT_EQ(rl_compositor_full_screen_quads(), quads + 1) << c.opacity;
    }
}

TEST_F(render_to_texture, position_pass_of_sub_mode_one_draws_its_second_face_with_the_first_face_bits)
{
    rtt_recording_pass pass(&counted);
    pass.camera = camera;
    pass.mode = RL_RTT_FROM_POSITION;
    pass.sub_mode = 1;
    pass.set_face_targets(1, RL_RENDER_TEXTURE_LATE_COLOR, RL_RTT_NO_TARGET);
    rl_render_to_texture_pass_set_visibility_bits(&pass, 0, 0x30);
    rl_render_to_texture_pass_set_visibility_bits(&pass, 1, 0x40);
    pass.render(renderers);
    ASSERT_EQ(pass.faces.size(), 1u);
    EXPECT_EQ(pass.faces[0].face, 1);
    EXPECT_EQ(pass.scene_bits, (std::vector<uint32_t>{0x30}));
    // Sub-mode 3 draws no scene.
    rtt_recording_pass blank(&counted);
    blank.camera = camera;
    blank.mode = RL_RTT_FROM_POSITION;
    blank.sub_mode = 3;
    blank.set_targets(RL_RENDER_TEXTURE_LATE_COLOR, RL_RTT_NO_TARGET);
    blank.render(renderers);
    ASSERT_EQ(blank.faces.size(), 1u);
    EXPECT_FALSE(blank.faces[0].scene);
}

TEST_F(render_to_texture, position_pass_clears_the_target_two_faces_on_only_with_several_gpus)
{
    rl_generic_renderer* const r = rl_generic_renderer_get();
    const int32_t gpus = r->gpu_count;
    int clears[2] = {};
    for (const int32_t count : {1, 2}) {
        r->gpu_count = count;
        rtt_recording_pass pass(&counted);
        pass.camera = camera;
        pass.mode = RL_RTT_FROM_POSITION;
        pass.set_face_targets(0, RL_RENDER_TEXTURE_LATE_COLOR, RL_RTT_NO_TARGET);
        pass.set_face_targets(1, RL_RENDER_TEXTURE_CAPTURE, RL_RTT_NO_TARGET);
        pass.set_face_targets(2, RL_RENDER_TEXTURE_LATE_COLOR, RL_RTT_NO_TARGET);
        const int before = counted.count("ClearRenderTargetView");
        pass.render(renderers);
        clears[count - 1] = counted.count("ClearRenderTargetView") - before;
        // The target two faces on is finished while face 0 is drawn.
        ASSERT_GE(pass.events.size(), 2u) << count;
        EXPECT_EQ(pass.events[0], "target " + std::to_string(RL_RENDER_TEXTURE_LATE_COLOR)) << count;
        EXPECT_EQ(pass.events[1], "face 0") << count;
    }
    r->gpu_count = gpus;
    EXPECT_EQ(clears[1], clears[0] + 1) << "several GPUs clear the target two faces on";
}

TEST_F(render_to_texture, faces_light_with_the_scene_directional_lighting)
{
    const auto constant = [&](uint32_t id) {
        const float* const c = rl_constant_block_read(rl_state_manager_constants(manager), id);
        return std::vector<float>(c, c + 4);
    };
    rl_render_to_texture_pass pass;
    pass.camera = camera;
    pass.mode = RL_RTT_FROM_POSITION;  // identity view: the direction is not turned
    rl_render_to_texture_pass_set_scene(&pass, scene);
    scene->default_lighting = {
        RL_SCENE_LIGHTING_DIRECTIONAL, {0.6f, -0.8f, 0.0f}, {1.0f, 0.9f, 0.8f, 1.0f}, {0.1f, 0.2f, 0.3f, 1.0f}};
    const float sky[4] = {0.4f, 0.5f, 0.6f, 1.0f};
    std::copy(sky, sky + 4, scene->environment.color_b);
    ASSERT_TRUE(rl_render_to_texture_pass_set_face_camera(&pass, 0));
    EXPECT_EQ(constant(8), (std::vector<float>{-0.6f, 0.8f, 0.0f, 0.0f})) << "towards the light";
    EXPECT_EQ(constant(9), (std::vector<float>{1.0f, 0.9f, 0.8f, 1.0f}));
    EXPECT_EQ(constant(40), (std::vector<float>{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(constant(41), (std::vector<float>(sky, sky + 4)));
    // In camera mode the camera's view turns the direction.
    matrix_make_rotation_y(&camera->transform.orient, 0.7f);
    rl_camera_update_matrices(camera);
    pass.mode = RL_RTT_CAMERA;
    ASSERT_TRUE(rl_render_to_texture_pass_set_face_camera(&pass, 0));
    for (int column = 0; column < 3; ++column) {
        const float expected =
            -0.6f * rtt_element(camera->view, 0, column) + 0.8f * rtt_element(camera->view, 1, column);
        EXPECT_NEAR(constant(8)[size_t(column)], expected, 1e-6f) << column;
    }
    // An override of another kind leaves the lighting constants alone.
    const rl_scene_lighting other{};
    scene->lighting_override = &other;
    rl_state_manager_set_constant4(manager, 8, 7.0f, 7.0f, 7.0f, 7.0f);
    ASSERT_TRUE(rl_render_to_texture_pass_set_face_camera(&pass, 0));
    EXPECT_EQ(constant(8)[0], 7.0f);
    scene->lighting_override = nullptr;
}

TEST_F(render_to_texture, render_once_waits_until_rendered_once_is_cleared)
{
    rtt_recording_pass pass(&counted);
    pass.camera = camera;
    pass.set_targets(RL_RENDER_TEXTURE_LATE_COLOR, RL_RTT_NO_TARGET);
    pass.render_once = true;
    pass.render(renderers);
    pass.render(renderers);
    EXPECT_EQ(pass.faces.size(), 1u);
    pass.rendered_once = false;
    pass.render(renderers);
    EXPECT_EQ(pass.faces.size(), 2u);
    // A disabled pass draws nothing.
    pass.rendered_once = false;
    rl_render_to_texture_pass_set_enabled(&pass, false);
    pass.render(renderers);
    EXPECT_EQ(pass.faces.size(), 2u);
    // Without colour targets a camera pass has no faces.
    rtt_recording_pass empty(&counted);
    empty.camera = camera;
    empty.render(renderers);
    EXPECT_TRUE(empty.faces.empty());
}

TEST_F(render_to_texture, reflection_frusta_are_the_camera_frustum_mirrored)
{
    rl_render_to_texture_pass pass;
    pass.camera = camera;
    pass.mode = RL_RTT_PLANAR_REFLECTION;
    pass.reflection_plane = {{0.0f, 1.0f, 0.0f}, -2.0f};  // y = 2
    rl_frustum mirrored;
    rl_render_to_texture_pass_face_frustum(&pass, 0, &mirrored);
    ASSERT_EQ(mirrored.count, camera->frustum.count);
    ASSERT_GT(mirrored.count, 0);
    // Each mirrored plane measures the mirror image of a point as the
    // camera's plane measures the point.
    const vector3 points[] = {{0.0f, 0.0f, 5.0f}, {3.0f, -4.0f, 20.0f}, {-7.0f, 9.0f, 1.0f}, {2.0f, 2.0f, -3.0f}};
    for (int32_t i = 0; i < mirrored.count; ++i) {
        const float* const original = camera->frustum.plane_at(i);
        const float* const image = mirrored.plane_at(i);
        for (const vector3& p : points) {
            const vector3 q = {p.x, 4.0f - p.y, p.z};
            const float before = original[0] * p.x + original[1] * p.y + original[2] * p.z + original[3];
            const float after = image[0] * q.x + image[1] * q.y + image[2] * q.z + image[3];
            EXPECT_NEAR(before, after, 1e-3f * (1.0f + std::fabs(before))) << "plane " << i;
        }
    }
    EXPECT_EQ(mirrored.dirty, 0) << "grouped copy rebuilt";
    // Other modes copy the camera's frustum.
    pass.mode = RL_RTT_CUBE;
    rl_frustum copy;
    rl_render_to_texture_pass_face_frustum(&pass, 2, &copy);
    EXPECT_EQ(0, std::memcmp(copy.storage, camera->frustum.storage, sizeof copy.storage));
}

TEST_F(render_to_texture, frustum_copy_from_clears_the_planes_it_does_not_copy)
{
    rl_frustum target;
    std::fill(std::begin(target.storage), std::end(target.storage), 7.0f);
    target.count = 11;
    rl_frustum_copy_from(&target, &camera->frustum);
    EXPECT_EQ(target.count, camera->frustum.count);
    EXPECT_EQ(target.capacity, RL_FRUSTUM_LIST_PLANES);
    EXPECT_EQ(target.dirty, 0);
    for (int32_t i = target.count; i < RL_FRUSTUM_LIST_PLANES; ++i) {
        EXPECT_EQ(target.plane_at(i)[3], 0.0f) << i;
    }
    EXPECT_EQ(0, std::memcmp(target.grouped(0), camera->frustum.grouped(0), sizeof(float) * 4 * 12));
}

TEST_F(render_to_texture, window_contexts_start_at_their_render_scale)
{
    const rl_window_context fresh;
    EXPECT_EQ(fresh.width, 1280);
    EXPECT_EQ(fresh.height, 720);
    EXPECT_FLOAT_EQ(fresh.render_scale_x, 0.625f);
    EXPECT_FLOAT_EQ(fresh.render_scale_y, 0.625f);
    EXPECT_EQ(fresh.scaled_width, 800);
    EXPECT_EQ(fresh.scaled_height, 450);
    EXPECT_FLOAT_EQ(fresh.aspect_ratio, 1.7777778f);
    EXPECT_EQ(fresh.shadow_map_width, 2);
    // The renderer's main window runs at full scale.
    const rl_generic_window_context* const main = rl_generic_renderer_get()->main_window_context;
    ASSERT_NE(main, nullptr);
    EXPECT_FLOAT_EQ(main->render_scale_x, 1.0f);
    EXPECT_EQ(main->scaled_width, main->width);
}

TEST_F(render_to_texture, pooled_passes_and_the_blend_scope)
{
    rl_generic_render_to_texture_pass* passes[RL_GENERIC_RENDER_TO_TEXTURE_PASSES];
    for (rl_generic_render_to_texture_pass*& p : passes) {
        p = rl_generic_render_to_texture_pass_alloc();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->class_key(), RL_GENERIC_RENDER_TO_TEXTURE_PASS_KEY);
    }
    EXPECT_EQ(rl_generic_render_to_texture_pass_alloc(), nullptr);
    for (rl_generic_render_to_texture_pass* p : passes) {
        p->release();
    }
    const uint32_t source = rl_state_manager_get_render_state(manager, RL_RS_SOURCE_BLEND);
    const uint32_t dest = rl_state_manager_get_render_state(manager, RL_RS_DEST_BLEND);
    rl_pass_blend_scope_begin(nullptr);
    EXPECT_EQ(rl_state_manager_get_render_state(manager, RL_RS_SOURCE_BLEND), 2u);  // source alpha
    EXPECT_EQ(rl_state_manager_get_render_state(manager, RL_RS_DEST_BLEND), 1u);    // one
    rl_pass_blend_scope_end(nullptr);
    EXPECT_EQ(rl_state_manager_get_render_state(manager, RL_RS_SOURCE_BLEND), source);
    EXPECT_EQ(rl_state_manager_get_render_state(manager, RL_RS_DEST_BLEND), dest);
}

}  // namespace
