// Device textures whose contents the CPU supplies at run time.
//
// rl_generic_dyn_texture: made once from memory; a mip level can be replaced
// later through a process-wide queue that the render thread applies at the
// start of a frame (rl_dyn_texture_apply_updates, from begin_frame). Updates
// are 4-byte pixels of exactly the level's size; anything else is dropped.
// Queueing takes the queue's lock and may run on any thread.
//
// rl_generic_cached_dyn_texture: a small CPU-writable texture from a class
// pool that screens fill directly (update maps it on the calling thread's
// context). Created and released on the thread that owns it.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_dyn_texture.h"
#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib_pc/rl_gpu_texture.h"

constexpr int32_t RL_DYN_TEXTURE_UPDATE_QUEUE = 64;
constexpr uint32_t RL_GENERIC_CACHED_DYN_TEXTURE_KEY = 0xABBA6473;
constexpr int32_t RL_GENERIC_CACHED_DYN_TEXTURES = 64;

/// A level waiting to be written: a copy of the pixels from the renderer
/// allocator.
struct rl_dyn_texture_pending {
    uint8_t* pixels;
    int32_t mip;
    int32_t width;
    int32_t height;
};

class rl_generic_dyn_texture : public rl_dyn_texture {
public:
    // Releases the view and the texture, and frees a pending copy.
    ~rl_generic_dyn_texture() override;
    // Drops the live count, destroys and frees.
    void release() override;
    // Writes the pending level (render thread); nothing without one.
    void apply_update(gpu::DeviceContext* context);

    gpu::Texture2D* texture = nullptr;
    rl_texture_desc desc{};
    rl_dyn_texture_pending pending{};
};

/// An empty texture from the renderer allocator, counted; null without room.
rl_generic_dyn_texture* rl_generic_dyn_texture_create();
int32_t rl_generic_dyn_textures_live();
/// Makes the texture ("Unnamed rl_generic_dyn_texture"): width x height,
/// `mips` levels of the device format, shader-resource binding, with each
/// level's initial pixels at the running offset of `pixels` when given, and
/// a view over every level. False when the device refuses.
bool rl_generic_dyn_texture_init(rl_generic_dyn_texture* texture, int32_t width, int32_t height, int32_t mips,
                                 uint32_t format, const void* pixels);
/// Queues width x height 4-byte pixels for a level. Left out (false): a
/// texture already queued (its first request stays), a full queue, a failed
/// allocation, a level the texture lacks, a size other than the level's, or
/// a format whose pixels are not 4 bytes.
bool rl_dyn_texture_queue_update(rl_generic_dyn_texture* texture, const void* pixels, int32_t mip, int32_t width,
                                 int32_t height);
/// Applies the queue, last entry first, and empties it (render thread).
void rl_dyn_texture_apply_updates();
/// Drops a texture from the queue (its release).
void rl_dyn_texture_forget_updates(rl_generic_dyn_texture* texture);
int32_t rl_dyn_texture_queued_updates();

// Pixel kinds of a cached texture.
constexpr int32_t RL_CACHED_DYN_RGBA8 = 0;
constexpr int32_t RL_CACHED_DYN_R8 = 1;
constexpr int32_t RL_CACHED_DYN_A8 = 2;

class rl_cached_dyn_texture : public rl_dyn_texture_base {
public:
    // Copies height rows of width pixels; a source pitch of -1 is the width
    // in pixels' bytes.
    virtual void update(const void* pixels, int32_t source_pitch) = 0;
    virtual void create() = 0;

    int32_t width = 0;
    int32_t height = 0;
    int32_t kind = 0;
    uint8_t create_flag = 0;
};

class rl_generic_cached_dyn_texture : public rl_pooled<rl_generic_cached_dyn_texture, rl_cached_dyn_texture> {
public:
    static rl_factory_registration& registration();
    ~rl_generic_cached_dyn_texture() override;
    gpu::ShaderResourceView* view() const override { return record.srv; }
    void* second() const override { return nullptr; }
    void update(const void* pixels, int32_t source_pitch) override;
    // Only when the device exists; kinds 0-2 (others make nothing).
    void create() override;

    rl_gpu_texture record{};
};

/// An object of the class pool; null when it is empty.
rl_generic_cached_dyn_texture* rl_generic_cached_dyn_texture_alloc();
/// Stores the size and kind and, with the flag, creates the texture.
void rl_cached_dyn_texture_configure(rl_cached_dyn_texture* texture, int32_t width, int32_t height, int32_t kind,
                                     bool create_now);
