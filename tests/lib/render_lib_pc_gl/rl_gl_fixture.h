// What the GL renderer tests share: the options of a renderer they start
// themselves on the headless GL platform, and the read-back of one texel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "lib/render_lib/rl_startup.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_vertex_format_library.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "lib/render_lib_pc/rl_texture_record.h"
#include "lib/render_lib_pc/rl_vertex_buffer.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_gl.h"

/// A 64 x 32 renderer that the test starts itself (after choosing the GL
/// platform).
inline rl_test_options rl_gl_unstarted()
{
    rl_test_options options;
    options.start = false;
    options.width = 64;
    options.height = 32;
    return options;
}

/// A CPU-readable copy of a 2D texture (every level and slice, a cube's
/// faces too) and its description; null when it cannot be made.
inline gpu::Texture2D* rl_gl_staging_copy(gpu::Device* device, gpu::DeviceContext* context, gpu::Resource* texture,
                                          gpu::Texture2DDesc* desc)
{
    gpu::Texture2DDesc& d = *desc;
    static_cast<gpu::Texture2D*>(texture)->GetDesc(&d);
    d.usage = gpu::D3D11_USAGE_STAGING;
    d.bind_flags = 0;
    d.cpu_access_flags = gpu::D3D11_CPU_ACCESS_READ;
    d.misc_flags = 0;
    gpu::Texture2D* staging = nullptr;
    EXPECT_EQ(device->CreateTexture2D(&d, nullptr, &staging), gpu::S_OK);
    if (staging != nullptr) {
        context->CopyResource(staging, texture);
    }
    return staging;
}

/// The `texel_bytes` bytes (at most 16) of texel (x, y) of a 2D texture
/// through a staging copy; empty when the copy cannot be read.
inline std::vector<uint8_t> rl_gl_read_texel(gpu::Device* device, gpu::DeviceContext* context, gpu::Resource* texture,
                                             uint32_t x, uint32_t y, uint32_t texel_bytes)
{
    gpu::Texture2DDesc d{};
    gpu::Texture2D* const staging = rl_gl_staging_copy(device, context, texture, &d);
    if (staging == nullptr) {
        return {};
    }
    gpu::MappedSubresource m{};
    std::vector<uint8_t> out;
    if (context->Map(staging, 0, gpu::D3D11_MAP_READ, 0, &m) == gpu::S_OK) {
        const uint8_t* const at = static_cast<const uint8_t*>(m.data) + y * m.row_pitch + x * texel_bytes;
        out.assign(at, at + (texel_bytes < 16 ? texel_bytes : 16));
        context->Unmap(staging, 0);
    }
    staging->Release();
    return out;
}

/// Starts the test's renderer on a new headless GL platform (kept in `egl`,
/// which must outlive the renderer) with the shipped techniques of
/// `shader_folder`. Null when it runs; else why not, which the caller skips
/// on (a failure as well under CI).
inline const char* rl_gl_start(rl_test_renderer* renderer, std::unique_ptr<gpu::Platform>* egl,
                               const char* shader_folder)
{
    *egl = gpu::create_egl_platform();
    const char* why = nullptr;
    if (*egl == nullptr) {
        why = "no EGL surfaceless display";
    } else {
        rl_gpu_platform_set(egl->get());
        renderer->settings.shader_folder = shader_folder;
        rl_startup(renderer->settings);
        why = rl_is_started() ? nullptr : "no OpenGL 4.5 core context";
    }
    if (why != nullptr && std::getenv("CI") != nullptr) {
        ADD_FAILURE() << why;
    }
    return why;
}

/// A colour target of the given size (RGBA8) made and bound on the thread's
/// state manager with a viewport and scissor of its size and technique type
/// 0; its renderer-texture handle (0 when it could not be made).
inline uint32_t rl_gl_bind_test_target(rl_generic_state_manager* m, int32_t width, int32_t height)
{
    const uint32_t target =
        rl_texture_create(uint32_t(width), uint32_t(height), RL_TARGET_FORMAT_RGBA8, 0, 1, nullptr, 1, nullptr, 0);
    rl_target_binding binding = {};
    binding.colors[0] = rl_texture_get_rtv(target);
    rl_state_manager_set_render_targets(m, binding);
    m->set_viewport({0, 0, width, height});
    m->set_scissor_rect({0, 0, width, height});
    m->technique_type = 0;
    return target;
}

/// Draws triangles of three-float positions with the current technique,
/// culling and depth testing off.
inline void rl_gl_draw_positions(rl_generic_state_manager* m, const float* positions, uint32_t bytes)
{
    rl_vertex_buffer buffer;
    rl_vertex_buffer_clear(&buffer);
    ASSERT_TRUE(rl_vertex_buffer_create(&buffer, bytes, positions, false));
    rl_state_list states;
    rl_state_list_add(&states, 27, 0);  // culling off
    rl_state_list_add(&states, RL_RS_DEPTH_ENABLE, 0);
    rl_state_manager_apply_state_data(m, states);
    auto* const formats = static_cast<rl_generic_vertex_format_library*>(rl_vertex_format_library::instance());
    rl_state_manager_set_vertex_stream(m, 0, {buffer.buffer, 0, 12});
    const rl_vertex_element position[] = {{0, 2, 0, 255, 0}};  // three floats
    rl_set_vertex_format(formats, formats->add_format({position, 1}));
    EXPECT_TRUE(rl_state_manager_flush(m));
    rl_generic_renderer* const r = rl_generic_renderer_get();
    r->immediate_context->IASetPrimitiveTopology(gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    r->immediate_context->Draw(bytes / 12, 0);
    rl_state_manager_clear_vertex_streams(m);
    buffer.buffer->Release();
}
