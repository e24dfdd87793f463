// The resource manager: the process's pools of renderer textures, peg
// textures and shader objects, addressed by 32-bit handles (record index +
// 1, 0 = none), on the device that device creation hands it. The pools are
// made at start-up from one memory pool named "object pool" and torn down
// at shutdown, which releases every record still in use.
//
// Shader objects are made at load time and bound on the immediate context
// (render thread or rl_take_immediate_context); the texture pools have
// their own locks (rl_peg_texture.h, rl_texture_record.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gpu/gpu.h"

class v_allocator;

constexpr uint32_t RL_NULL_HANDLE = 0;
constexpr uint32_t RL_SHADER_OBJECT_RECORDS = 24000;

enum rl_shader_kind : uint32_t {
    RL_SHADER_VERTEX = 1,
    RL_SHADER_PIXEL = 2,
    RL_SHADER_GEOMETRY = 3,
    RL_SHADER_COMPUTE = 4,
};

struct rl_shader_object {
    gpu::Object* object;
    uint32_t kind;
};

/// Makes the pools in one block from `allocator`; false (no pools) when the
/// block cannot be had. Nothing when they exist already.
bool rl_resource_manager_init(v_allocator* allocator);
/// Releases every record in use and gives the block back.
void rl_resource_manager_shutdown();
bool rl_resource_manager_ready();
/// The device and immediate context the pools create and bind on.
void rl_resource_manager_set_device(gpu::Device* device, gpu::DeviceContext* context);
gpu::Device* rl_resource_manager_device();
gpu::DeviceContext* rl_resource_manager_context();

/// A shader object of a kind from bytecode. On failure an engine error
/// names `file_name` (out of memory, or a shader the hardware cannot load)
/// and the null handle is answered.
uint32_t rl_shader_object_create(uint32_t kind, const void* bytecode, size_t length, const char* file_name);
void rl_shader_object_release(uint32_t handle);
const rl_shader_object* rl_shader_object_from_handle(uint32_t handle);
/// Binds the object as the program of its own kind; handle 0 unbinds the
/// program of `kind`.
void rl_shader_object_bind(uint32_t handle, uint32_t kind);
