// The platform renderer over the GPU device layer: the one renderer object
// of the process. For now its initialise does what the start-up relies on:
// it creates the factory, adapter 0, the device and its immediate context
// on the platform handed in with rl_gpu_platform_set (start-up step
// "RL: create d3d device"), makes the calling thread a render thread
// ("RL: initialize thread") and runs the base initialise. Outputs, display
// modes, swap chains, frames and draws come with the device side.
//
// Created, initialised and destroyed on the main thread.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_renderer.h"
#include "platform/gpu/gpu.h"

/// Hands the renderer the GPU platform its factory is created from (before
/// rl_startup; the platform must outlive the renderer). Null forgets it.
void rl_gpu_platform_set(gpu::Platform* platform);
gpu::Platform* rl_gpu_platform_get();

class rl_generic_renderer : public rl_renderer {
public:
    rl_generic_renderer();
    // Releases the immediate context, the device, the adapter and the
    // factory.
    ~rl_generic_renderer() override;
    void release() override;

    void begin_frame() override {}
    void bind_back_buffer() override {}
    void begin_mask_mode(int32_t mask) override;
    void end_mask_mode() override;
    void begin_full_mode() override;
    void end_full_mode() override;
    void begin_simple_mode() override;
    void end_simple_mode() override;
    void push_uncached_views() override {}
    void pop_uncached_views() override {}
    void end_frame() override {}
    void frame_hook() override {}
    void clear_targets(const float*) override {}
    void clear_targets_packed(uint32_t) override {}
    bool device_ok() override { return true; }
    void capture_back_buffer() override {}
    // The device, then the thread's render context, then the base
    // initialise; false (ready stays 0) when the device layer refuses.
    bool initialise(const rl_init_settings& settings) override;
    uint8_t gpu_tier() override { return 2; }
    bool supports_feature_level(int32_t level) override;
    void set_gpu_count(int32_t count) override;
    int32_t get_gpu_count() override { return gpu_count; }
    void draw_light_volume_stencil() override {}
    void set_light_volume_stencil_states() override {}
    void restore_states() override {}
    void process_capture_sinks() override {}

    gpu::Factory* factory = nullptr;
    gpu::Adapter* adapter = nullptr;
    gpu::Device* device = nullptr;
    gpu::DeviceContext* immediate_context = nullptr;
    uint32_t feature_level = 0;
    int32_t gpu_count = 1;
    uint8_t draw_mode_override = 255;
};

/// The renderer singleton from the renderer allocator (alignment 8); null
/// without room.
rl_generic_renderer* rl_generic_renderer_create();
/// The device and its immediate context (null before the device exists).
gpu::Device* rl_get_device();
gpu::DeviceContext* rl_get_immediate_context();
/// The device half of taking and giving back the immediate context:
/// Acquire and ReleaseOwnership on the immediate context when a device
/// exists.
void rl_device_acquire_immediate_context();
void rl_device_release_immediate_context();
