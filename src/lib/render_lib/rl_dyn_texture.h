// Textures whose contents the CPU supplies at run time, and the process-wide
// registry that hands each one a handle. A handle is
// ((serial & 0x7FFF) | 0x100) << 16 | slot, so it never equals a bitmap
// handle, and a slot reused by a newer texture no longer answers an old
// handle (its serial differs). The registry is guarded by a reader-writer
// lock: registration and removal write, lookups read; any thread.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"
#include "platform/gpu/gpu.h"

constexpr int32_t RL_DYN_TEXTURE_SLOTS = 1024;
constexpr int32_t RL_DYN_TEXTURE_NO_HANDLE = -1;

/// Registers itself at construction (handle -1 when every slot is taken) and
/// leaves the registry at destruction.
class rl_dyn_texture_base : public rl_base_object {
public:
    rl_dyn_texture_base();
    ~rl_dyn_texture_base() override;
    // The texture's shader-resource view and a second one (none here).
    virtual gpu::ShaderResourceView* view() const = 0;
    virtual void* second() const = 0;

    int32_t handle = RL_DYN_TEXTURE_NO_HANDLE;
    uint8_t registered_flag = 1;
};

/// A texture with a view kept in the object.
class rl_dyn_texture : public rl_dyn_texture_base {
public:
    gpu::ShaderResourceView* view() const override { return srv; }
    void* second() const override { return second_pointer; }

    gpu::ShaderResourceView* srv = nullptr;
    void* second_pointer = nullptr;
};

/// Whether a texture id is a dynamic texture's handle (bit 0x100 of its
/// serial half).
bool rl_dyn_texture_is_handle(int32_t id);
/// The registered texture of a handle, or null.
rl_dyn_texture_base* rl_dyn_texture_from_handle(int32_t handle);
/// Empties the registry (the textures keep their handles, which then
/// resolve to nothing); rl_dyn_texture_registry_destroy does the same at
/// renderer shutdown.
void rl_dyn_texture_registry_clear();
void rl_dyn_texture_registry_destroy();
