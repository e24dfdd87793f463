// The device side of the texture codec: a texture mip read back and encoded
// as 32-bit pixels, and received data decoded and queued as a dynamic
// texture's mip; and the small copier that puts a texture mip into the
// texture its source object names (run-time composition of
// customisations). Read-back holds the renderer's immediate context only
// while it copies; any thread.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_texture_ultracompress.h"
#include "platform/gpu/gpu.h"

class rl_generic_texture_ultracompress : public rl_texture_ultracompress {
public:
    // Uncounts and frees to renderer memory.
    void release() override;
    // Rows of the mip (4-byte pixels, blue and red exchanged on the way)
    // encoded as kind 3; 0 for a mip the texture lacks, a format without
    // 4-byte pixels or a refused device call.
    uint32_t compress_texture(uint8_t* output, uint32_t capacity, uint32_t texture, int32_t mip) override;
    // Kind 3 at the mip's size (opaque where the data has no alpha), blue
    // and red exchanged back, queued for the start of the next frame.
    rl_generic_dyn_texture* decompress_into_texture(rl_generic_dyn_texture* texture, int32_t mip, const uint8_t* data,
                                                    uint32_t length) override;
};

/// A codec from renderer memory, counted; null without room.
rl_generic_texture_ultracompress* rl_generic_texture_ultracompress_create();
int32_t rl_generic_texture_ultracompress_live();

/// What names the texture a mip is copied into: the owner's object. The
/// texture comes with a reference that the copier gives back.
class rl_texture_compress_source {
public:
    virtual ~rl_texture_compress_source() = default;
    virtual gpu::Resource* target_texture(uint32_t texture, int32_t mip, int32_t argument) = 0;
};

class rl_texture_compress : public rl_base_object {
public:
    virtual bool ready() { return true; }
    virtual bool set_source(rl_texture_compress_source* owner) = 0;
    virtual bool copy_to_source(uint32_t texture, int32_t mip, int32_t argument, uint32_t destination) = 0;
    virtual bool flush() { return true; }
    virtual void compress_hook() {}
};

class rl_generic_texture_compress : public rl_texture_compress {
public:
    void release() override;
    bool set_source(rl_texture_compress_source* owner) override
    {
        source = owner;
        return true;
    }
    // Copies the whole mip of a renderer texture into the destination
    // subresource of the source's texture at (0, 0, 0), on the calling
    // thread's device context; false without a source texture or texture.
    bool copy_to_source(uint32_t texture, int32_t mip, int32_t argument, uint32_t destination) override;

    rl_texture_compress_source* source = nullptr;
};

/// A copier from renderer memory; null without room.
rl_generic_texture_compress* rl_generic_texture_compress_create();
