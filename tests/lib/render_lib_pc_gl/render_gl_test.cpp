// The renderer's device side on the OpenGL backend over Mesa, checked by
// reading pixels back: start-up and presents, a shader reading constants
// at a ring offset, every peg format sampled through both of its views,
// and the depth and stencil planes of a D24S8 target. Without a headless
// GL context the tests are skipped (and fail under CI).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/jolib/bmpman/peg.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_constant_ring.h"
#include "lib/render_lib_pc/rl_display_settings.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_window_context.h"
#include "lib/render_lib_pc/rl_peg_texture.h"
#include "lib/render_lib_pc/rl_resource_manager.h"
#include "lib/render_lib_pc/rl_samplers.h"
#include "lib/render_lib_pc/rl_state_objects.h"
#include "lib/render_lib_pc/rl_texture_record.h"
#include "lib/render_lib_pc_gl/rl_gl_fixture.h"
#include "platform/gpu/gpu_format.h"
#include "platform/gpu/gpu_gl.h"
#include "platform/window/window.h"

namespace {

constexpr uint32_t k_rgba32f = 16;  // engine format R32G32B32A32_FLOAT

bool skip_or_fail(const char* why)
{
    if (std::getenv("CI") != nullptr) {
        ADD_FAILURE() << why;
    }
    return false;
}

// The renderer started on the headless GL platform.
class render_gl : public ::testing::Test {
protected:
    void SetUp() override
    {
        egl = gpu::create_egl_platform();
        if (egl == nullptr) {
            skip_or_fail("no EGL surfaceless display");
            GTEST_SKIP() << "no EGL surfaceless display";
        }
        rl_gpu_platform_set(egl.get());
        rl_startup(renderer.settings);
        if (!rl_is_started()) {
            skip_or_fail("no OpenGL 4.5 core context");
            GTEST_SKIP() << "no OpenGL 4.5 core context";
        }
        r = rl_generic_renderer_get();
        context = r->immediate_context;
    }

    // A shader from GLSL text of a stage.
    uint32_t shader(uint32_t kind, const std::string& source)
    {
        const std::string blob = "GLSL#version 450\n" + source;
        const uint32_t handle = rl_shader_object_create(kind, blob.data(), blob.size(), "test");
        EXPECT_NE(handle, RL_NULL_HANDLE);
        shaders.push_back(handle);
        return handle;
    }

    // Draws one triangle over the whole 4x4 float target with a pixel
    // shader, then reads texel (1, 1).
    std::vector<float> draw(uint32_t pixel_shader)
    {
        if (target == 0) {
            target = rl_texture_create(4, 4, k_rgba32f, 0, 1, nullptr, 1, nullptr, 0);
            vertex = shader(RL_SHADER_VERTEX,
                            "out gl_PerVertex { vec4 gl_Position; };\n"
                            "void main() { vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);\n"
                            "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n");
        }
        gpu::RenderTargetView* const rtv = rl_texture_get_rtv(target);
        const float black[4] = {0, 0, 0, 0};
        context->ClearRenderTargetView(rtv, black);
        context->OMSetRenderTargets(1, &rtv, nullptr);
        const gpu::Viewport viewport{0, 0, 4, 4, 0, 1};
        context->RSSetViewports(1, &viewport);
        context->IASetInputLayout(nullptr);
        gpu::RasterizerDesc solid{};
        solid.fill_mode = gpu::D3D11_FILL_SOLID;
        solid.cull_mode = gpu::D3D11_CULL_NONE;
        solid.depth_clip_enable = 1;
        context->RSSetState(rl_rasterizer_state_for(solid));
        context->IASetPrimitiveTopology(gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        rl_shader_object_bind(vertex, RL_SHADER_VERTEX);
        rl_shader_object_bind(pixel_shader, RL_SHADER_PIXEL);
        context->Draw(3, 0);
        return read(rl_texture_from_handle(target)->texture, 16, 4);
    }

    // Texel (1, 1) of a texture (texel 0 of row 1 when it is 1 wide) as
    // floats; -1 when it cannot be read.
    std::vector<float> read(gpu::Resource* texture, uint32_t texel_bytes, uint32_t width)
    {
        const std::vector<uint8_t> bytes =
            rl_gl_read_texel(r->device, context, texture, width > 1 ? 1 : 0, 1, texel_bytes);
        std::vector<float> out(4, -1.0f);
        if (!bytes.empty()) {
            std::memcpy(out.data(), bytes.data(), bytes.size());
        }
        return out;
    }

    void TearDown() override
    {
        for (uint32_t h : shaders) {
            rl_shader_object_release(h);
        }
        if (target != 0) {
            rl_texture_release(target);
        }
    }

    std::unique_ptr<gpu::Platform> egl;  // outlives the renderer below
    rl_test_renderer renderer{rl_gl_unstarted()};
    rl_generic_renderer* r = nullptr;
    gpu::DeviceContext* context = nullptr;
    std::vector<uint32_t> shaders;
    uint32_t target = 0;
    uint32_t vertex = 0;
};

TEST_F(render_gl, starts_clears_and_presents)
{
    EXPECT_NE(std::string(r->adapter_description), "") << "the adapter is named once the device exists";
    rl_generic_window_context* const window = r->main_window_context;
    ASSERT_NE(window, nullptr);
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (int frame = 0; frame < 3; ++frame) {
        context->ClearRenderTargetView(window->back_buffer_view, colour);
        EXPECT_EQ(window->present(), gpu::S_OK);
    }
    context->ClearRenderTargetView(window->back_buffer_view, colour);
    const std::vector<float> texel = read(r->back_buffer, 4, 64);
    uint8_t bytes[4];
    std::memcpy(bytes, texel.data(), 4);
    EXPECT_NEAR(bytes[0], 64, 1);
    EXPECT_NEAR(bytes[1], 128, 1);
    EXPECT_NEAR(bytes[2], 191, 1);
    EXPECT_EQ(bytes[3], 255);
}

TEST_F(render_gl, a_shader_reads_constants_at_a_ring_offset)
{
    const uint32_t ps = shader(RL_SHADER_PIXEL,
                               "layout(std140, binding = 3) uniform cb_3 { vec4 r[14]; };\n"
                               "layout(location = 0) out vec4 target0;\n"
                               "void main() { target0 = r[1]; }\n");
    rl_constant_ring_next_frame(rl_constant_ring_get());
    rl_constant_block* const block = rl_state_manager_constants(rl_get_state_manager());
    const float first[8] = {0, 0, 0, 0, 1, 2, 3, 4};
    const float second[8] = {0, 0, 0, 0, 5, 6, 7, 8};
    EXPECT_EQ(rl_set_shader_constants(block, 3, 0, 2, first, false), 0u);
    EXPECT_EQ(rl_set_shader_constants(block, 3, 0, 2, second, false), 1u);
    EXPECT_EQ(draw(ps), (std::vector<float>{5, 6, 7, 8})) << "bound at block 1";
    rl_bind_constant_block(block, 3, 0);
    EXPECT_EQ(draw(ps), (std::vector<float>{1, 2, 3, 4})) << "block 0 bound again";
}

// ---- peg formats: one solid block or texel value each ----

void put_bits(uint8_t* block, uint32_t at, uint32_t count, uint32_t value)
{
    for (uint32_t i = 0; i < count; ++i) {
        if ((value >> i) & 1) {
            block[(at + i) / 8] |= uint8_t(1u << ((at + i) % 8));
        }
    }
}

std::vector<uint8_t> bc1_red()
{
    return {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};  // both colours 0xF800, every index 0
}

std::vector<uint8_t> solid_block(uint16_t format)
{
    std::vector<uint8_t> b;
    switch (format) {
        case PEG_FORMAT_BC1:
            return bc1_red();
        case PEG_FORMAT_BC2: {
            b.assign(8, 0xFF);  // alpha 15 everywhere
            const std::vector<uint8_t> colour = bc1_red();
            b.insert(b.end(), colour.begin(), colour.end());
            return b;
        }
        case PEG_FORMAT_BC3: {
            b = {0x80, 0x80, 0, 0, 0, 0, 0, 0};  // alpha 128
            const std::vector<uint8_t> colour = bc1_red();
            b.insert(b.end(), colour.begin(), colour.end());
            return b;
        }
        case PEG_FORMAT_BC5:
            return {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x40, 0x40, 0, 0, 0, 0, 0, 0};
        case PEG_FORMAT_BC6H_UF: {
            b.assign(16, 0);
            put_bits(b.data(), 0, 5, 0x03);  // mode 11: 10-bit endpoints, one region
            put_bits(b.data(), 5, 10, 512);  // red of endpoint 0
            put_bits(b.data(), 15, 10, 256);
            put_bits(b.data(), 25, 10, 0);
            return b;
        }
        case PEG_FORMAT_BC7: {
            b.assign(16, 0);
            put_bits(b.data(), 0, 7, 0x40);   // mode 6
            put_bits(b.data(), 7, 7, 0x40);   // red 0 (with p bit 0: 128)
            put_bits(b.data(), 21, 7, 0x20);  // green 0: 64
            put_bits(b.data(), 35, 7, 0x10);  // blue 0: 32
            put_bits(b.data(), 49, 7, 0x7F);  // alpha 0: 254
            return b;
        }
        default:
            return b;
    }
}

float srgb_to_linear(float s)
{
    return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
}

// BC6H unsigned 10-bit endpoint to the half it decodes to.
float bc6h_value(uint32_t x)
{
    const uint32_t unq = x == 0 ? 0 : ((x << 15) + 0x4000) >> 9;
    return gpu::half_to_float(uint16_t((unq * 31) >> 6));
}

struct peg_case {
    uint16_t format;
    std::vector<uint8_t> data;  // one 4x4 level
    float linear[4];
    bool srgb;  // the second view decodes sRGB
};

std::vector<uint8_t> repeat(std::vector<uint8_t> texel, size_t count)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count; ++i) {
        out.insert(out.end(), texel.begin(), texel.end());
    }
    return out;
}

TEST_F(render_gl, every_peg_format_samples_through_both_views)
{
    const uint16_t half_one = gpu::float_to_half(1.0f);
    const uint16_t half_quarter = gpu::float_to_half(0.25f);
    const peg_case cases[] = {
        {PEG_FORMAT_BC1, solid_block(PEG_FORMAT_BC1), {1, 0, 0, 1}, true},
        {PEG_FORMAT_BC2, solid_block(PEG_FORMAT_BC2), {1, 0, 0, 1}, true},
        {PEG_FORMAT_BC3, solid_block(PEG_FORMAT_BC3), {1, 0, 0, 128 / 255.0f}, true},
        {PEG_FORMAT_BC3_ALT, solid_block(PEG_FORMAT_BC3), {1, 0, 0, 128 / 255.0f}, true},
        {PEG_FORMAT_BC5, solid_block(PEG_FORMAT_BC5), {1, 64 / 255.0f, 0, 1}, false},
        {PEG_FORMAT_BC6H_UF, solid_block(PEG_FORMAT_BC6H_UF), {bc6h_value(512), bc6h_value(256), 0, 1}, false},
        {PEG_FORMAT_BC7, solid_block(PEG_FORMAT_BC7), {128 / 255.0f, 64 / 255.0f, 32 / 255.0f, 254 / 255.0f}, true},
        {PEG_FORMAT_B5G6R5, repeat({0x00, 0xF8}, 16), {248 / 255.0f, 0, 0, 1}, true},
        {PEG_FORMAT_B5G5R5A1, repeat({0x1F, 0x80}, 16), {0, 0, 1, 1}, false},
        {PEG_FORMAT_B8G8R8A8,
         repeat({0x40, 0x80, 0xC0, 0xFF}, 16),
         {0xC0 / 255.0f, 0x80 / 255.0f, 0x40 / 255.0f, 1},
         true},
        {PEG_FORMAT_A8, repeat({0x80}, 16), {0, 0, 0, 0x80 / 255.0f}, false},
        {PEG_FORMAT_R16G16F,
         repeat({uint8_t(half_one & 0xFF), uint8_t(half_one >> 8), uint8_t(half_quarter & 0xFF),
                 uint8_t(half_quarter >> 8)},
                16),
         {1, 0.25f, 0, 1},
         false},
    };
    const uint32_t ps = shader(RL_SHADER_PIXEL,
                               "layout(binding = 0) uniform sampler2D tex_s3;\n"
                               "layout(location = 0) out vec4 target0;\n"
                               "void main() { target0 = texelFetch(tex_s3, ivec2(1, 1), 0); }\n");
    for (const peg_case& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<uint8_t> pixels = c.data;
        peg_entry entry{};
        entry.data.pointer = pixels.data();
        entry.width = 4;
        entry.height = 4;
        entry.format = c.format;
        entry.mip_count = 1;
        entry.frame_size = uint32_t(pixels.size());
        ASSERT_EQ(rl_peg_format_mip_chain_size(c.format, 4, 4, 1), pixels.size());
        ASSERT_NE(rl_peg_texture_create(&entry), RL_INVALID_TEXTURE);
        const rl_peg_texture* const t = rl_peg_texture_from_handle(rl_peg_texture_handle(&entry));
        ASSERT_NE(t->linear_view, nullptr);
        ASSERT_NE(t->srgb_view, nullptr);
        for (int view = 0; view < 2; ++view) {
            gpu::ShaderResourceView* const v = view == 0 ? t->linear_view : t->srgb_view;
            context->PSSetShaderResources(0, 1, &v);
            const std::vector<float> got = draw(ps);
            for (int i = 0; i < 4; ++i) {
                const float expected = view == 1 && c.srgb && i < 3 ? srgb_to_linear(c.linear[i]) : c.linear[i];
                EXPECT_NEAR(got[i], expected, 0.01f) << (view == 0 ? "linear" : "sRGB") << " channel " << i;
            }
        }
        gpu::ShaderResourceView* const none = nullptr;
        context->PSSetShaderResources(0, 1, &none);
        rl_peg_texture_release(&entry);
    }
}

TEST_F(render_gl, the_planes_of_a_depth_target_sample_the_cleared_values)
{
    const uint32_t depth = rl_texture_create(4, 4, 4, RL_TEXTURE_TYPELESS_DEPTH, 1, nullptr, 1, nullptr, 0);
    const rl_texture_record* const record = rl_texture_from_handle(depth);
    ASSERT_NE(record->texture, nullptr);
    context->ClearDepthStencilView(rl_texture_get_dsv(depth), gpu::D3D11_CLEAR_DEPTH | gpu::D3D11_CLEAR_STENCIL, 0.25f,
                                   7);
    gpu::ShaderResourceView* const depth_plane = rl_texture_get_srv(depth);
    gpu::ShaderResourceView* const stencil_plane = rl_create_srv(record->texture, record->desc, {0, 1, 0, 1, 1});
    ASSERT_NE(depth_plane, nullptr);
    ASSERT_NE(stencil_plane, nullptr);
    const uint32_t read_depth = shader(RL_SHADER_PIXEL,
                                       "layout(binding = 0) uniform sampler2D depth_s3;\n"
                                       "layout(location = 0) out vec4 target0;\n"
                                       "void main() { target0 = texelFetch(depth_s3, ivec2(1, 1), 0); }\n");
    const uint32_t read_stencil = shader(RL_SHADER_PIXEL,
                                         "layout(binding = 1) uniform usampler2D stencil_s3;\n"
                                         "layout(location = 0) out vec4 target0;\n"
                                         "void main() { target0 = vec4(texelFetch(stencil_s3, ivec2(1, 1), 0)); }\n");
    context->PSSetShaderResources(0, 1, &depth_plane);
    EXPECT_NEAR(draw(read_depth)[0], 0.25f, 1e-5f);
    context->PSSetShaderResources(1, 1, &stencil_plane);
    // Integer views read through a point sampler (entry 3 of the table).
    gpu::SamplerState* const point = rl_sampler_get(3);
    context->PSSetSamplers(3, 1, &point);
    const std::vector<float> stencil = draw(read_stencil);
    EXPECT_EQ(stencil[1], 7.0f) << "the stencil plane reads in its green channel";
    gpu::ShaderResourceView* const none[2] = {nullptr, nullptr};
    context->PSSetShaderResources(0, 2, none);
    stencil_plane->Release();
    rl_texture_release(depth);
}

// ---- the game's window platform, on SDL's off-screen driver ----

TEST(render_window, the_renderer_makes_its_window_platform_on_the_window_it_is_given)
{
    if (std::getenv("DISPLAY") == nullptr) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
    os_window_setup(u"SkylineRendererTest", u"renderer test", false, true);
    {
        // A window the system refuses is not made, and without a window the
        // start-up ends.
        rl_display_settings_set({0, 2, 0});
        EXPECT_FALSE(os_create_window(20000, 20000, false, false, -1));
        rl_test_options options;
        options.start = false;
        options.width = 20000;
        options.height = 20000;
        rl_test_renderer renderer(options);
        rl_gpu_platform_set(nullptr);  // no platform: the renderer makes the window platform
        renderer.settings.window = os_get_main_window();
        rl_startup(renderer.settings);
        EXPECT_FALSE(rl_is_started());
        EXPECT_EQ(os_get_main_window(), nullptr);
    }
    {
        rl_test_options options;
        options.start = false;
        options.width = 854;
        options.height = 480;
        rl_test_renderer renderer(options);
        rl_gpu_platform_set(nullptr);
        ASSERT_TRUE(os_create_window(854, 480, false, false, -1));
        renderer.settings.window = os_get_main_window();
        rl_startup(renderer.settings);
        if (!rl_is_started()) {
            rl_display_settings_set({});
            if (std::getenv("CI") != nullptr) {
                FAIL() << "no window with a GL context";
            }
            GTEST_SKIP() << "no window with a GL context";
        }
        rl_generic_renderer* const r = rl_generic_renderer_get();
        EXPECT_NE(os_get_main_window(), nullptr);
        EXPECT_EQ(r->window, os_get_main_window());
        EXPECT_GE(r->get_output_count(), 1) << "the window platform lists the displays";
        const float colour[4] = {0, 1, 0, 1};
        for (int frame = 0; frame < 3; ++frame) {
            r->immediate_context->ClearRenderTargetView(r->main_window_context->back_buffer_view, colour);
            EXPECT_EQ(r->main_window_context->present(), gpu::S_OK);
        }
    }
    rl_display_settings_set({});
    os_destroy_window();
}

}  // namespace
