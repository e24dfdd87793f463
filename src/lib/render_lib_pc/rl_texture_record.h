// The renderer's own textures (render targets, depth targets, dynamic and
// compute textures) in a pool of 1,024 records, with views made on first
// use and kept in the record.
//
// Creation and release run under the renderer-texture lock. A view getter
// takes no lock: two threads asking at once may both make the view, and
// the one that publishes first wins; the other gives its view back. A
// handle carries no generation: it is given up when its texture is
// released (debug builds check that a resolved record is in use).
#pragma once

#include <atomic>
#include <cstdint>

#include "lib/render_lib_pc/rl_gpu_texture.h"
#include "platform/gpu/gpu.h"

constexpr uint32_t RL_TEXTURE_RECORDS = 1024;
constexpr int32_t RL_TEXTURE_MIP_VIEWS = 12;
constexpr int32_t RL_TEXTURE_SLICE_VIEWS = 32;
constexpr int32_t RL_TEXTURE_MIP_UAVS = 32;

// rl_texture_create flags.
constexpr uint32_t RL_TEXTURE_CPU_COPY = 0x2;  // a second resource the CPU reads and writes
constexpr uint32_t RL_TEXTURE_CUBE = 0x4;
constexpr uint32_t RL_TEXTURE_UAV = 0x8;
constexpr uint32_t RL_TEXTURE_TYPELESS_DEPTH = 0x10;  // depth formats readable by shaders
constexpr uint32_t RL_TEXTURE_ENGINE_FLAG = 0x40;     // kept in the description only

struct rl_texture_record {
    gpu::Resource* texture;
    gpu::Resource* cpu_copy;
    rl_texture_desc desc;
    int32_t user_value;
    void* user_pointer;
    std::atomic<gpu::ShaderResourceView*> srv;
    std::atomic<gpu::ShaderResourceView*> second_srv;
    std::atomic<gpu::ShaderResourceView*> mip_srv[RL_TEXTURE_MIP_VIEWS];
    std::atomic<gpu::ShaderResourceView*> slice_srv[RL_TEXTURE_SLICE_VIEWS];
    std::atomic<gpu::RenderTargetView*> rtv;
    std::atomic<gpu::RenderTargetView*> mip_rtv[RL_TEXTURE_MIP_VIEWS];
    std::atomic<gpu::RenderTargetView*> slice_rtv[RL_TEXTURE_SLICE_VIEWS];
    std::atomic<gpu::DepthStencilView*> dsv;
    std::atomic<gpu::DepthStencilView*> readonly_dsv;
    std::atomic<gpu::DepthStencilView*> slice_dsv[RL_TEXTURE_SLICE_VIEWS];
    std::atomic<gpu::UnorderedAccessView*> uav;
    std::atomic<gpu::UnorderedAccessView*> mip_uav[RL_TEXTURE_MIP_UAVS];
    rl_texture_record* self;  // null while the record is free
};

/// The device format of an engine texture format (1 and 17 R11G11B10_FLOAT,
/// 2 D16, 3 D32_FLOAT, 4 D24S8, 5 R8, 6 R8G8, 8 R16_UNORM, 9 R16_FLOAT, 10
/// R16G16_UNORM, 11 R16G16_FLOAT, 12 R16G16B16A16_FLOAT, 13 R32_UINT, 14
/// R32_FLOAT, 15 R32G32_FLOAT, 16 R32G32B32A32_FLOAT, 18 R10G10B10A2, else
/// R8G8B8A8_UNORM).
uint32_t rl_engine_texture_format(uint32_t engine_format);

/// A texture of an engine format: depth formats (2-4) bind as depth-stencil,
/// others as render target, all as shader resource. Null handle when no
/// record is free; a texture the device refuses leaves a record without a
/// resource, whose handle is answered all the same.
uint32_t rl_texture_create(uint32_t width, uint32_t height, uint32_t engine_format, uint32_t flags, uint32_t mip_count,
                           const gpu::SubresourceData* initial, uint32_t array_size, void* user_pointer,
                           int32_t user_value);
/// Releases the resources and every view made.
void rl_texture_release(uint32_t handle);
/// By bounds only: null for 0 and past the capacity.
rl_texture_record* rl_texture_from_handle(uint32_t handle);
uint32_t rl_textures_in_use();

/// Views made on first use, then the cached one (null when the device
/// refuses or the index is out of range).
gpu::ShaderResourceView* rl_texture_get_srv(uint32_t handle);
gpu::ShaderResourceView* rl_texture_get_mip_srv(uint32_t handle, int32_t mip);
gpu::ShaderResourceView* rl_texture_get_slice_srv(uint32_t handle, int32_t slice);
gpu::RenderTargetView* rl_texture_get_rtv(uint32_t handle);
gpu::RenderTargetView* rl_texture_get_slice_rtv(uint32_t handle, int32_t slice);
gpu::DepthStencilView* rl_texture_get_dsv(uint32_t handle);
gpu::DepthStencilView* rl_texture_get_readonly_dsv(uint32_t handle);
gpu::DepthStencilView* rl_texture_get_slice_dsv(uint32_t handle, int32_t slice);
gpu::UnorderedAccessView* rl_texture_get_uav(uint32_t handle);
gpu::UnorderedAccessView* rl_texture_get_mip_uav(uint32_t handle, int32_t mip);
/// Makes sure the whole-resource view exists and generates the mip chain
/// on the immediate context.
void rl_texture_generate_mips(uint32_t handle);
