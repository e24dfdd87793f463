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
