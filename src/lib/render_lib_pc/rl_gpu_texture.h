// The renderer's texture description turned into device textures and views,
// and rl_gpu_texture, a record that owns one texture with its
// shader-resource, unordered-access, render-target and depth-stencil views.
// The resource pools make the views of pooled textures through the view
// functions; dynamic textures and the frame pipeline own records.
//
// Creation is free-threaded (the device's create calls are); a record is
// not locked and belongs to its owner. A refused texture or view leaves the
// field null, with no message.
#pragma once

#include <cstdint>

#include "platform/gpu/gpu.h"

// Bind flags of rl_texture_desc.
constexpr uint32_t RL_TEXTURE_BIND_RENDER_TARGET = 0x2;
constexpr uint32_t RL_TEXTURE_BIND_SHADER_RESOURCE = 0x4;
constexpr uint32_t RL_TEXTURE_BIND_UNORDERED_ACCESS = 0x8;
constexpr uint32_t RL_TEXTURE_BIND_DEPTH_STENCIL = 0x10;
constexpr uint32_t RL_TEXTURE_BIND_CPU_COPY = 0x20;  // copy usage, CPU read and write
constexpr uint32_t RL_TEXTURE_BIND_DYNAMIC = 0x40;   // CPU write
// Misc flags of rl_texture_desc.
constexpr uint32_t RL_TEXTURE_MISC_GENERATE_MIPS = 0x2;
constexpr uint32_t RL_TEXTURE_MISC_CUBE = 0x4;
constexpr uint32_t RL_TEXTURE_MISC_TOP_MIP_VIEWS = 0x8;  // views of mip 0 and slice 0 only, no depth view
constexpr uint32_t RL_TEXTURE_MISC_TYPELESS_DEPTH = 0x10;
constexpr uint32_t RL_TEXTURE_MISC_IMMUTABLE = 0x20;
constexpr uint32_t RL_TEXTURE_MISC_NO_2D_RESOURCE = 0x40;
constexpr uint32_t RL_TEXTURE_MISC_ENGINE = 0x80;  // carried in the description only
constexpr uint32_t RL_TEXTURE_MISC_READ_ONLY_DEPTH = 0x200;

struct rl_texture_desc {
    uint32_t width;
    uint32_t height;
    uint32_t depth;   // 1 for 2D; more for a volume of that depth
    uint32_t format;  // the view format (DXGI number)
    uint32_t mip_levels;
    uint32_t array_size;  // cube textures: a multiple of 6
    uint32_t bind_flags;
    uint32_t misc_flags;
    uint64_t user_value;  // carried along
};

/// What a view covers. plane: 0 depth, 1 stencil (shader-resource views of
/// D24S8).
struct rl_view_range {
    uint32_t mip;
    uint32_t mip_count;
    uint32_t first_slice;
    uint32_t array_size;
    uint32_t plane;
};

struct rl_gpu_texture {
    gpu::Resource* texture;
    rl_texture_desc desc;
    gpu::ShaderResourceView* srv;
    gpu::UnorderedAccessView* uav;
    gpu::RenderTargetView* rtv;
    gpu::DepthStencilView* dsv;
};

void rl_gpu_texture_init(rl_gpu_texture* record);
/// Releases what the record holds, makes the texture and its views (render
/// target of mip 0; with misc 8 top-mip, first-slice views and no depth
/// view, else whole-resource views and a depth view) and copies the
/// description. Answers the last view made (null when none). `name` is
/// not used.
gpu::View* rl_gpu_texture_create(rl_gpu_texture* record, const char* name, const rl_texture_desc& desc,
                                 const gpu::SubresourceData* initial);
/// Depth 1, one slice, render target and shader resource (and unordered
/// access when asked), generate-mips with top-mip views.
bool rl_gpu_texture_create_2d(rl_gpu_texture* record, uint32_t width, uint32_t height, uint32_t format,
                              uint32_t mip_levels, bool unordered_access, const gpu::SubresourceData* initial);
/// Views (shader resource, unordered access, render target, depth-stencil)
/// then the texture, each cleared.
void rl_gpu_texture_release(rl_gpu_texture* record);

/// The device description of a 2D texture: usage, binds, misc flags and the
/// typeless form of depth formats bound as depth-stencil.
void rl_texture_desc_to_2d(const rl_texture_desc& desc, gpu::Texture2DDesc* out);
/// Null, without a device call, with misc flag 0x40.
gpu::Texture2D* rl_create_texture_2d(const rl_texture_desc& desc, const gpu::SubresourceData* initial);
/// 2D or (depth above 1) 3D; misc flag 0x40 stops only 2D textures.
gpu::Resource* rl_create_texture(const rl_texture_desc& desc, const gpu::SubresourceData* initial);

/// The views' descriptions and creation; each view answers null when the
/// device refuses.
void rl_srv_desc(const rl_texture_desc& desc, const rl_view_range& range, gpu::ViewDesc* out);
void rl_rtv_desc(const rl_texture_desc& desc, const rl_view_range& range, gpu::ViewDesc* out);
void rl_dsv_desc(const rl_texture_desc& desc, const rl_view_range& range, gpu::ViewDesc* out);
void rl_uav_desc(const rl_texture_desc& desc, const rl_view_range* range, gpu::ViewDesc* out);
gpu::ShaderResourceView* rl_create_srv(gpu::Resource* texture, const rl_texture_desc& desc, const rl_view_range& range);
/// Mip 0, every mip, slice 0, every slice, plane 0.
gpu::ShaderResourceView* rl_create_full_srv(gpu::Resource* texture, const rl_texture_desc& desc);
gpu::RenderTargetView* rl_create_rtv(gpu::Resource* texture, const rl_texture_desc& desc, const rl_view_range& range);
gpu::DepthStencilView* rl_create_dsv(gpu::Resource* texture, const rl_texture_desc& desc, const rl_view_range& range);
/// Mip 0 and every slice (a volume: every depth slice).
gpu::UnorderedAccessView* rl_create_uav(gpu::Resource* texture, const rl_texture_desc& desc);
gpu::UnorderedAccessView* rl_create_uav_range(gpu::Resource* texture, const rl_texture_desc& desc,
                                              const rl_view_range& range);
