#include "lib/render_lib_pc/rl_generic_texture_ultracompress.h"

#include <cstring>
#include <new>
#include <utility>

#include "lib/jolib/util/memory/allocator.h"
#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib_pc/rl_device_resources.h"
#include "lib/render_lib_pc/rl_generic_dyn_texture.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_peg_texture.h"
#include "lib/render_lib_pc/rl_texture_record.h"

namespace {

rl_live_counter g_ultracompress_codecs;

uint32_t codec_level_size(uint32_t size, int32_t mip)
{
    const uint32_t level = size >> mip;
    return level > 0 ? level : 1;
}

// Blue-green-red-alpha to red-green-blue-alpha, and back.
void codec_swap_red_blue(uint8_t* pixels, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i) {
        std::swap(pixels[4 * i], pixels[4 * i + 2]);
    }
}

// Reads mip `mip` of the texture into `rows` (width x 4 bytes each) under
// the immediate context; false when a device step fails.
bool codec_read_mip(const rl_texture_record* record, int32_t mip, uint32_t width, uint32_t height, uint8_t* rows)
{
    gpu::Device* const device = rl_get_device();
    gpu::DeviceContext* const context = rl_get_immediate_context();
    if (device == nullptr || context == nullptr) {
        return false;
    }
    gpu::Texture2DDesc desc{};
    rl_read_back_texture_desc(&desc, width, height, record->desc.format);
    gpu::Texture2D* staging = nullptr;
    if (gpu::FAILED(device->CreateTexture2D(&desc, nullptr, &staging)) || staging == nullptr) {
        return false;
    }
    context->CopySubresourceRegion(staging, 0, 0, 0, 0, record->texture, uint32_t(mip), nullptr);
    gpu::MappedSubresource mapped{};
    const bool mapped_ok = gpu::SUCCEEDED(context->Map(staging, 0, gpu::D3D11_MAP_READ, 0, &mapped));
    if (mapped_ok) {
        for (uint32_t y = 0; y < height; ++y) {
            std::memcpy(rows + size_t(y) * width * 4,
                        static_cast<const uint8_t*>(mapped.data) + size_t(y) * mapped.row_pitch, size_t(width) * 4);
        }
        context->Unmap(staging, 0);
    }
    staging->Release();
    return mapped_ok;
}

}  // namespace

void rl_generic_texture_ultracompress::release()
{
    rl_counted_release(g_ultracompress_codecs, this);
}

uint32_t rl_generic_texture_ultracompress::compress_texture(uint8_t* output, uint32_t capacity, uint32_t texture,
                                                            int32_t mip)
{
    if (scratch == nullptr) {
        return 0;
    }
    const uint64_t mark = scratch->set_mark();
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t* rows = nullptr;
    bool read = false;
    rl_take_immediate_context();
    const rl_texture_record* const record = rl_texture_from_handle(texture);
    if (record != nullptr && record->texture != nullptr && mip >= 0 && uint32_t(mip) < record->desc.mip_levels &&
        rl_format_row_bytes(record->desc.format, 1) == 4) {
        width = codec_level_size(record->desc.width, mip);
        height = codec_level_size(record->desc.height, mip);
        rows = static_cast<uint8_t*>(scratch->alloc(uint64_t(width) * height * 4, 16));
        read = rows != nullptr && codec_read_mip(record, mip, width, height, rows);
    }
    rl_release_immediate_context();
    uint32_t written = 0;
    if (read) {
        codec_swap_red_blue(rows, uint64_t(width) * height);
        written = rl_texture_ultracompress_encode(this, output, capacity, rows, RL_ULTRACOMPRESS_RGBA, int32_t(width),
                                                  int32_t(height));
    }
    scratch->release_to(mark);
    return written;
}

rl_generic_dyn_texture* rl_generic_texture_ultracompress::decompress_into_texture(rl_generic_dyn_texture* texture,
                                                                                  int32_t mip, const uint8_t* data,
                                                                                  uint32_t length)
{
    if (texture == nullptr || scratch == nullptr || mip < 0 || uint32_t(mip) >= texture->desc.mip_levels) {
        return nullptr;
    }
    const uint32_t width = codec_level_size(texture->desc.width, mip);
    const uint32_t height = codec_level_size(texture->desc.height, mip);
    const uint64_t pixels = uint64_t(width) * height;
    const uint64_t mark = scratch->set_mark();
    auto* const buffer = static_cast<uint8_t*>(scratch->alloc(pixels * 4, 16));
    bool queued = false;
    if (buffer != nullptr) {
        // The stream keeps no alpha on its lossy path: the pixels stay opaque.
        std::memset(buffer, 0xFF, size_t(pixels * 4));
        if (rl_texture_ultracompress_decode(this, buffer, RL_ULTRACOMPRESS_RGBA, int32_t(width), int32_t(height), data,
                                            length)) {
            codec_swap_red_blue(buffer, pixels);
            queued = rl_dyn_texture_queue_update(texture, buffer, mip, int32_t(width), int32_t(height));
        }
    }
    scratch->release_to(mark);
    return queued ? texture : nullptr;
}

rl_generic_texture_ultracompress* rl_generic_texture_ultracompress_create()
{
    return rl_counted_create<rl_generic_texture_ultracompress>(g_ultracompress_codecs, 16);
}

int32_t rl_generic_texture_ultracompress_live()
{
    return g_ultracompress_codecs.live.load(std::memory_order_relaxed);
}

void rl_generic_texture_compress::release()
{
    rl_destroy_and_free(this);
}

bool rl_generic_texture_compress::copy_to_source(uint32_t texture, int32_t mip, int32_t argument, uint32_t destination)
{
    if (source == nullptr) {
        return false;
    }
    gpu::Resource* const target = source->target_texture(texture, mip, argument);
    if (target == nullptr) {
        return false;
    }
    const rl_texture_record* const record = rl_texture_from_handle(texture);
    gpu::DeviceContext* const context = rl_state_manager_device_context(rl_get_state_manager());
    const bool copied = record != nullptr && record->texture != nullptr && context != nullptr && mip >= 0 &&
                        uint32_t(mip) < record->desc.mip_levels;
    if (copied) {
        record->texture->AddRef();
        context->CopySubresourceRegion(target, destination, 0, 0, 0, record->texture, uint32_t(mip), nullptr);
        record->texture->Release();
    }
    target->Release();
    return copied;
}

rl_generic_texture_compress* rl_generic_texture_compress_create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_generic_texture_compress), 16);
    return memory != nullptr ? new (memory) rl_generic_texture_compress() : nullptr;
}
