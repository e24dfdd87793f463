#include "lib/render_lib_pc/rl_resource_manager.h"

#include <atomic>

#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib_pc/rl_record_pool.h"
#include "lib/render_lib_pc/rl_resource_pools.h"

namespace {

constexpr uint64_t k_resource_manager_block_alignment = 16;

struct resource_manager {
    std::atomic<gpu::Device*> device{nullptr};
    std::atomic<gpu::DeviceContext*> context{nullptr};
    mempool object_pool{"object pool"};
    bool ready = false;
    rl_record_pool<rl_shader_object> shaders;
};

resource_manager g_manager;

void release_shader(rl_shader_object& record)
{
    if (record.object != nullptr) {
        record.object->Release();
        record.object = nullptr;
    }
}

template <class Shader>
gpu::HRESULT make_shader(gpu::Device* device, gpu::HRESULT (gpu::Device::*create)(const void*, size_t, Shader**),
                         const void* bytes, size_t length, gpu::Object** out)
{
    Shader* shader = nullptr;
    const gpu::HRESULT hr = (device->*create)(bytes, length, &shader);
    *out = shader;
    return hr;
}

gpu::HRESULT create_shader(gpu::Device* device, uint32_t kind, const void* bytes, size_t length, gpu::Object** out)
{
    switch (kind) {
        case RL_SHADER_VERTEX:
            return make_shader(device, &gpu::Device::CreateVertexShader, bytes, length, out);
        case RL_SHADER_PIXEL:
            return make_shader(device, &gpu::Device::CreatePixelShader, bytes, length, out);
        case RL_SHADER_GEOMETRY:
            return make_shader(device, &gpu::Device::CreateGeometryShader, bytes, length, out);
        case RL_SHADER_COMPUTE:
            return make_shader(device, &gpu::Device::CreateComputeShader, bytes, length, out);
        default:
            return gpu::E_FAIL;
    }
}

void* carve(uint64_t bytes)
{
    return g_manager.object_pool.alloc(bytes, k_resource_manager_block_alignment);
}

}  // namespace

bool rl_resource_manager_init(v_allocator* allocator)
{
    if (g_manager.ready) {
        return true;
    }
    const uint64_t shader_bytes = rl_record_pool<rl_shader_object>::block_bytes(RL_SHADER_OBJECT_RECORDS);
    const uint64_t total = round_up(rl_peg_texture_pool_bytes(), k_resource_manager_block_alignment) +
                           round_up(rl_texture_pool_bytes(), k_resource_manager_block_alignment) +
                           round_up(shader_bytes, k_resource_manager_block_alignment);
    if (allocator == nullptr) {
        return false;
    }
    g_manager.object_pool.init_from(allocator, total, "object pool", k_resource_manager_block_alignment, 0);
    void* const pegs = carve(rl_peg_texture_pool_bytes());
    void* const textures = carve(rl_texture_pool_bytes());
    void* const shaders = carve(shader_bytes);
    if (pegs == nullptr || textures == nullptr || shaders == nullptr) {
        g_manager.object_pool.release_all();
        return false;
    }
    rl_peg_texture_pool_init(pegs);
    rl_texture_pool_init(textures);
    g_manager.shaders.init(shaders, RL_SHADER_OBJECT_RECORDS);
    g_manager.ready = true;
    return true;
}

void rl_resource_manager_shutdown()
{
    if (!g_manager.ready) {
        return;
    }
    rl_peg_texture_pool_shutdown();
    rl_texture_pool_shutdown();
    g_manager.shaders.for_each_used([](uint32_t, rl_shader_object& record) { release_shader(record); });
    g_manager.shaders.forget();
    g_manager.object_pool.release_all();
    g_manager.ready = false;
}

bool rl_resource_manager_ready()
{
    return g_manager.ready;
}

void rl_resource_manager_set_device(gpu::Device* device, gpu::DeviceContext* context)
{
    g_manager.device.store(device);
    g_manager.context.store(context);
}

gpu::Device* rl_resource_manager_device()
{
    return g_manager.device.load();
}

gpu::DeviceContext* rl_resource_manager_context()
{
    return g_manager.context.load();
}

uint32_t rl_shader_object_create(uint32_t kind, const void* bytecode, size_t length, const char* file_name)
{
    uint32_t handle = RL_NULL_HANDLE;
    rl_shader_object* const record = g_manager.shaders.take(&handle);
    if (record == nullptr) {
        return RL_NULL_HANDLE;
    }
    record->kind = kind;
    gpu::Device* const device = rl_resource_manager_device();
    const gpu::HRESULT hr =
        device != nullptr ? create_shader(device, kind, bytecode, length, &record->object) : gpu::E_FAIL;
    if (gpu::SUCCEEDED(hr)) {
        return handle;
    }
    const char* const name = file_name != nullptr ? file_name : "";
    if (hr == gpu::E_OUTOFMEMORY) {
        debug_error(false, "always_on",
                    "Out of memory loading shader file %s.  You may wish to reboot to see if this resolves the "
                    "problem.",
                    name);
    } else {
        debug_error(false, "always_on",
                    "The shader file %s could not be loaded.  Check that its shader version is supported on your "
                    "hardware.",
                    name);
    }
    g_manager.shaders.give_back(handle);
    return RL_NULL_HANDLE;
}

void rl_shader_object_release(uint32_t handle)
{
    if (rl_shader_object* const record = g_manager.shaders.resolve(handle)) {
        release_shader(*record);
        g_manager.shaders.give_back(handle);
    }
}

const rl_shader_object* rl_shader_object_from_handle(uint32_t handle)
{
    return g_manager.shaders.resolve(handle);
}

void rl_shader_object_bind(uint32_t handle, uint32_t kind)
{
    gpu::DeviceContext* const context = rl_resource_manager_context();
    if (context == nullptr) {
        return;
    }
    const rl_shader_object* const record = g_manager.shaders.resolve(handle);
    gpu::Object* const object = record != nullptr ? record->object : nullptr;
    switch (record != nullptr ? record->kind : kind) {
        case RL_SHADER_VERTEX:
            context->VSSetShader(static_cast<gpu::VertexShader*>(object));
            break;
        case RL_SHADER_PIXEL:
            context->PSSetShader(static_cast<gpu::PixelShader*>(object));
            break;
        case RL_SHADER_GEOMETRY:
            context->GSSetShader(static_cast<gpu::GeometryShader*>(object));
            break;
        case RL_SHADER_COMPUTE:
            context->CSSetShader(static_cast<gpu::ComputeShader*>(object));
            break;
        default:
            break;
    }
}
