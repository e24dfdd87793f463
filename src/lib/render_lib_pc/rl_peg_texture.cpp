#include "lib/render_lib_pc/rl_peg_texture.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "lib/jolib/bmpman/peg.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_renderer_services.h"
#include "lib/render_lib_pc/rl_record_pool.h"
#include "lib/render_lib_pc/rl_resource_manager.h"
#include "lib/render_lib_pc/rl_resource_pools.h"
#include "platform/gpu/gpu_format.h"
#include "platform/os/os.h"

namespace {

// The file's 16-bit 5:6:5 format, which the device is never given.
constexpr uint32_t k_format_b5g6r5 = 85;
constexpr uint32_t k_block = 4;
// Faces times mips: the largest mip count of a 16-bit size is 16.
constexpr uint32_t k_max_subresources = 6 * 16;

os_critical_section g_peg_lock;
rl_record_pool<rl_peg_texture> g_pegs;

bool block_compressed(uint32_t format)
{
    switch (format) {
        case gpu::DXGI_FORMAT_BC1_TYPELESS:
        case gpu::DXGI_FORMAT_BC1_UNORM:
        case gpu::DXGI_FORMAT_BC1_UNORM_SRGB:
        case gpu::DXGI_FORMAT_BC2_TYPELESS:
        case gpu::DXGI_FORMAT_BC2_UNORM:
        case gpu::DXGI_FORMAT_BC2_UNORM_SRGB:
        case gpu::DXGI_FORMAT_BC3_TYPELESS:
        case gpu::DXGI_FORMAT_BC3_UNORM:
        case gpu::DXGI_FORMAT_BC3_UNORM_SRGB:
        case gpu::DXGI_FORMAT_BC5_TYPELESS:
        case gpu::DXGI_FORMAT_BC5_UNORM:
        case gpu::DXGI_FORMAT_BC6H_TYPELESS:
        case gpu::DXGI_FORMAT_BC6H_UF16:
        case gpu::DXGI_FORMAT_BC7_TYPELESS:
        case gpu::DXGI_FORMAT_BC7_UNORM:
        case gpu::DXGI_FORMAT_BC7_UNORM_SRGB:
            return true;
        default:
            return false;
    }
}

uint32_t padded(uint32_t size, uint32_t format)
{
    return block_compressed(format) ? static_cast<uint32_t>(round_up(size, k_block)) : size;
}

uint32_t mip_size(uint32_t size, uint32_t mip)
{
    return std::max(1u, mip < 32 ? size >> mip : 0u);
}

// The layout of one mip in a format: bytes of a pixel row, the pitch the
// device reads (a row of blocks when compressed) and the bytes of the mip.
struct mip_layout {
    uint32_t row_bytes;
    uint32_t pitch;
    uint64_t bytes;
};

mip_layout layout_of(uint32_t format, uint32_t width, uint32_t height, uint32_t mip)
{
    const uint32_t row = rl_format_row_bytes(format, padded(mip_size(width, mip), format));
    const uint32_t rows = padded(mip_size(height, mip), format);
    return {row, block_compressed(format) ? row * k_block : row, uint64_t{row} * rows};
}

void store_handle(peg_entry* entry, uint32_t handle)
{
    std::memcpy(entry->runtime + PEG_RUNTIME_TEXTURE_INDEX, &handle, sizeof handle);
}

void release_record(rl_peg_texture& record)
{
    com_release(&record.linear_view);
    com_release(&record.srgb_view);
    com_release(&record.texture);
}

gpu::ShaderResourceView* peg_make_view(gpu::Device* device, gpu::Texture2D* texture, uint32_t format, bool cube)
{
    gpu::ViewDesc desc{};
    desc.format = format;
    desc.dimension = cube ? gpu::ViewDimension::texture_cube : gpu::ViewDimension::texture2d;
    gpu::ShaderResourceView* view = nullptr;
    return gpu::SUCCEEDED(device->CreateShaderResourceView(texture, &desc, &view)) ? view : nullptr;
}

// What a checked entry describes.
struct peg_shape {
    uint32_t width, height, mips, faces;
    uint64_t bytes;  // of the file's data: faces x the mip chain
    rl_peg_format format;
};

// False when the entry cannot be uploaded as it stands: no size, more mips
// than the chain has, or pixel data missing or shorter than its faces and
// mips need.
bool check_entry(const peg_entry* entry, peg_shape* out)
{
    const bool cube = (entry->flags & PEG_ENTRY_CUBE) != 0;
    out->width = entry->width;
    out->height = cube ? entry->width : entry->height;
    out->mips = entry->mip_count == 0 ? 1 : entry->mip_count;
    out->faces = cube ? 6 : 1;
    out->format = rl_peg_format_of(entry->format);
    if (out->width == 0 || out->height == 0 || out->mips > gpu::full_mip_count(out->width, out->height, 1)) {
        return false;
    }
    out->bytes = out->faces * rl_peg_format_mip_chain_size(entry->format, out->width, out->height, out->mips);
    return out->bytes <= entry->frame_size && (out->bytes == 0 || entry->data.pointer != nullptr);
}

// Fills one record per face and mip (face-major) over `data` laid out in
// `format`.
void describe_subresources(const peg_shape& shape, uint32_t format, const uint8_t* data, gpu::SubresourceData* out)
{
    uint64_t offset = 0;
    for (uint32_t face = 0; face < shape.faces; ++face) {
        for (uint32_t mip = 0; mip < shape.mips; ++mip) {
            const mip_layout l = layout_of(format, shape.width, shape.height, mip);
            out[face * shape.mips + mip] = {data + offset, l.pitch, static_cast<uint32_t>(l.bytes)};
            offset += l.bytes;
        }
    }
}

uint32_t create_locked(peg_entry* entry, bool recreate)
{
    const uint32_t held = rl_peg_texture_handle(entry);
    const bool held_live = g_pegs.taken(held);
    if (!recreate && held_live) {
        return held;
    }
    if (recreate && !held_live) {
        return RL_INVALID_TEXTURE;
    }
    peg_shape shape{};
    gpu::Device* const device = rl_resource_manager_device();
    if (!check_entry(entry, &shape) || device == nullptr) {
        return RL_INVALID_TEXTURE;
    }
    const uint8_t* data = entry->data.pointer;
    uint8_t* expanded = nullptr;
    if (shape.format.data == k_format_b5g6r5) {
        // Allocated before a record is taken, so that a refusal leaves the
        // pool and the entry as they were.
        expanded = static_cast<uint8_t*>(rl_alloc(shape.bytes * 2));
        if (expanded == nullptr) {
            return RL_INVALID_TEXTURE;
        }
        rl_expand_565(data, expanded, shape.bytes / 2);
        data = expanded;
    }
    uint32_t handle = RL_INVALID_TEXTURE;
    rl_peg_texture* const record = g_pegs.take(&handle);
    if (record == nullptr) {
        rl_free(expanded);
        return RL_INVALID_TEXTURE;
    }
    store_handle(entry, handle);

    gpu::SubresourceData subresources[k_max_subresources];
    describe_subresources(shape, shape.format.resource, data, subresources);
    gpu::Texture2DDesc& desc = record->desc;
    desc = {shape.width,
            shape.height,
            shape.mips,
            shape.faces,
            shape.format.resource,
            1,
            0,
            gpu::D3D11_USAGE_IMMUTABLE,
            gpu::D3D11_BIND_SHADER_RESOURCE,
            0,
            shape.faces == 6 ? gpu::D3D11_RESOURCE_MISC_TEXTURECUBE : 0};
    // A refused texture leaves the record without one; the handle stands.
    device->CreateTexture2D(&desc, subresources, &record->texture);
    if (recreate) {
        release_record(*g_pegs.resolve(held));
        g_pegs.give_back(held);
    }
    rl_free(expanded);
    if (record->texture != nullptr) {
        record->linear_view = peg_make_view(device, record->texture, shape.format.linear_view, shape.faces == 6);
        record->srgb_view = peg_make_view(device, record->texture, shape.format.srgb_view, shape.faces == 6);
    }
    return handle;
}

uint32_t bitmap_ready(peg_entry* entry, const char*, peg_entry*, uint16_t)
{
    return rl_peg_texture_create(entry);
}

uint32_t partner_ready(bmpman_slot* slot, peg_entry*, peg_entry* entry, uint16_t)
{
    return rl_peg_texture_create_from_pair(slot, entry);
}

}  // namespace

rl_peg_format rl_peg_format_of(uint16_t format)
{
    using namespace gpu;
    switch (format) {
        case PEG_FORMAT_BC1:
            return {DXGI_FORMAT_BC1_TYPELESS, DXGI_FORMAT_BC1_TYPELESS, DXGI_FORMAT_BC1_UNORM,
                    DXGI_FORMAT_BC1_UNORM_SRGB};
        case PEG_FORMAT_BC2:
            return {DXGI_FORMAT_BC2_TYPELESS, DXGI_FORMAT_BC2_TYPELESS, DXGI_FORMAT_BC2_UNORM,
                    DXGI_FORMAT_BC2_UNORM_SRGB};
        case PEG_FORMAT_BC3:
        case PEG_FORMAT_BC3_ALT:
            return {DXGI_FORMAT_BC3_TYPELESS, DXGI_FORMAT_BC3_TYPELESS, DXGI_FORMAT_BC3_UNORM,
                    DXGI_FORMAT_BC3_UNORM_SRGB};
        case PEG_FORMAT_B5G6R5:
            return {k_format_b5g6r5, DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_B8G8R8A8_UNORM,
                    DXGI_FORMAT_B8G8R8A8_UNORM_SRGB};
        case PEG_FORMAT_B5G5R5A1:
            return {DXGI_FORMAT_B5G5R5A1_UNORM, DXGI_FORMAT_B5G5R5A1_UNORM, DXGI_FORMAT_B5G5R5A1_UNORM,
                    DXGI_FORMAT_B5G5R5A1_UNORM};
        case PEG_FORMAT_B8G8R8A8:
            return {DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_B8G8R8A8_UNORM,
                    DXGI_FORMAT_B8G8R8A8_UNORM_SRGB};
        case PEG_FORMAT_A8:
            return {DXGI_FORMAT_A8_UNORM, DXGI_FORMAT_A8_UNORM, DXGI_FORMAT_A8_UNORM, DXGI_FORMAT_A8_UNORM};
        case PEG_FORMAT_BC5:
            return {DXGI_FORMAT_BC5_UNORM, DXGI_FORMAT_BC5_UNORM, DXGI_FORMAT_BC5_UNORM, DXGI_FORMAT_BC5_UNORM};
        case PEG_FORMAT_BC6H_UF:
            return {DXGI_FORMAT_BC6H_TYPELESS, DXGI_FORMAT_BC6H_TYPELESS, DXGI_FORMAT_BC6H_UF16, DXGI_FORMAT_BC6H_UF16};
        case PEG_FORMAT_BC7:
            return {DXGI_FORMAT_BC7_TYPELESS, DXGI_FORMAT_BC7_TYPELESS, DXGI_FORMAT_BC7_UNORM,
                    DXGI_FORMAT_BC7_UNORM_SRGB};
        case PEG_FORMAT_R16G16F:
            return {DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_FLOAT,
                    DXGI_FORMAT_R16G16_FLOAT};
        default:
            return {0, 0, 0, 0};
    }
}

uint32_t rl_format_row_bytes(uint32_t format, uint32_t width)
{
    using namespace gpu;
    switch (format) {
        case DXGI_FORMAT_R32G32B32A32_FLOAT:
            return 16 * width;
        case DXGI_FORMAT_R32G32B32_FLOAT:
            return 12 * width;
        case DXGI_FORMAT_R16G16B16A16_FLOAT:
        case DXGI_FORMAT_R32G32_FLOAT:
            return 8 * width;
        case DXGI_FORMAT_R11G11B10_FLOAT:
        case DXGI_FORMAT_R8G8B8A8_TYPELESS:
        case DXGI_FORMAT_R8G8B8A8_UNORM:
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        case DXGI_FORMAT_R16G16_FLOAT:
        case DXGI_FORMAT_R16G16_UNORM:
        case DXGI_FORMAT_R32_TYPELESS:
        case DXGI_FORMAT_R32_FLOAT:
        case DXGI_FORMAT_R32_UINT:
        case DXGI_FORMAT_D32_FLOAT:
        case DXGI_FORMAT_R24G8_TYPELESS:
        case DXGI_FORMAT_D24_UNORM_S8_UINT:
        case DXGI_FORMAT_B8G8R8A8_TYPELESS:
        case DXGI_FORMAT_B8G8R8A8_UNORM:
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
            return 4 * width;
        case DXGI_FORMAT_R8G8_UNORM:
        case DXGI_FORMAT_R16_TYPELESS:
        case DXGI_FORMAT_R16_FLOAT:
        case DXGI_FORMAT_R16_UNORM:
        case DXGI_FORMAT_D16_UNORM:
        case k_format_b5g6r5:
        case DXGI_FORMAT_B5G5R5A1_UNORM:
            return 2 * width;
        case DXGI_FORMAT_R8_UNORM:
        case DXGI_FORMAT_A8_UNORM:
            return width;
        case DXGI_FORMAT_BC1_TYPELESS:
        case DXGI_FORMAT_BC1_UNORM:
        case DXGI_FORMAT_BC1_UNORM_SRGB:
            return static_cast<uint32_t>(round_up(width, k_block)) / 2;
        default:
            return block_compressed(format) ? static_cast<uint32_t>(round_up(width, k_block)) : 0;
    }
}

uint64_t rl_peg_format_mip_chain_size(uint16_t format, uint32_t width, uint32_t height, uint32_t mip_count)
{
    const uint32_t data = rl_peg_format_of(format).data;
    uint64_t total = 0;
    for (uint32_t mip = 0; mip < std::max(mip_count, 1u); ++mip) {
        total += layout_of(data, width, height, mip).bytes;
    }
    return total;
}

void rl_expand_565(const uint8_t* source, uint8_t* destination, size_t pixels)
{
    // One 32-bit word per pixel (B, G, R, A from the low byte up) so that
    // the loop vectorises; the fields keep their top bits only.
    static_assert(std::endian::native == std::endian::little);
    for (size_t i = 0; i < pixels; ++i) {
        uint16_t p = 0;
        std::memcpy(&p, source + 2 * i, sizeof p);
        const uint32_t q = p;
        const uint32_t out = ((q << 3) & 0xF8u) | ((q << 5) & 0xFC00u) | ((q << 8) & 0xF80000u) | 0xFF000000u;
        std::memcpy(destination + 4 * i, &out, sizeof out);
    }
}

uint32_t rl_peg_texture_create(peg_entry* entry)
{
    os_critical_section_scope lock(g_peg_lock);
    return create_locked(entry, false);
}

uint32_t rl_peg_texture_create_from_pair(void*, peg_entry* entry)
{
    return rl_peg_texture_create(entry);
}

uint32_t rl_peg_texture_recreate(peg_entry* entry)
{
    os_critical_section_scope lock(g_peg_lock);
    return create_locked(entry, true);
}

void rl_peg_texture_release(peg_entry* entry)
{
    os_critical_section_scope lock(g_peg_lock);
    const uint32_t handle = rl_peg_texture_handle(entry);
    if (g_pegs.taken(handle)) {
        release_record(*g_pegs.resolve(handle));
        g_pegs.give_back(handle);
        store_handle(entry, RL_INVALID_TEXTURE);
    }
}

uint32_t rl_peg_texture_handle(const peg_entry* entry)
{
    uint32_t handle = 0;
    std::memcpy(&handle, entry->runtime + PEG_RUNTIME_TEXTURE_INDEX, sizeof handle);
    return handle;
}

const rl_peg_texture* rl_peg_texture_from_handle(uint32_t handle)
{
    return g_pegs.resolve(handle);
}

bool rl_peg_texture_live(uint32_t handle)
{
    os_critical_section_scope lock(g_peg_lock);
    return g_pegs.taken(handle);
}

uint32_t rl_peg_textures_in_use()
{
    os_critical_section_scope lock(g_peg_lock);
    return g_pegs.used();
}

bmpman_hooks rl_peg_texture_hooks()
{
    bmpman_hooks hooks{};
    hooks.bitmap_ready = bitmap_ready;
    hooks.partner_ready = partner_ready;
    hooks.bitmap_dropped = rl_peg_texture_release;
    return hooks;
}

uint64_t rl_peg_texture_pool_bytes()
{
    return rl_record_pool<rl_peg_texture>::block_bytes(RL_PEG_TEXTURE_RECORDS);
}

void rl_peg_texture_pool_init(void* block)
{
    os_critical_section_scope lock(g_peg_lock);
    g_pegs.init(block, RL_PEG_TEXTURE_RECORDS);
}

void rl_peg_texture_pool_shutdown()
{
    os_critical_section_scope lock(g_peg_lock);
    g_pegs.for_each_used([](uint32_t, rl_peg_texture& record) { release_record(record); });
    g_pegs.forget();
}
