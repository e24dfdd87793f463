// The platform renderer over the GPU device layer: the one renderer object
// of the process. Its initialise picks the vendor display interface,
// creates the device ("RL: create d3d device": factory, adapter 0, the
// outputs and their modes, the main window on windowed platforms, the
// device at 11_1 or 11_0 with frame latency 2, the main swap chain and its
// back buffer), makes the calling thread a render thread ("RL: initialize
// thread"), then ("RL: init d3d mempool") the main window context, the
// query pool, the samplers, the constant ring, the base initialise, three
// dynamic vertex buffers, the vertex formats and the resource pools, and
// binds the main window context to the window. Frames and draws come with
// the frame operations.
//
// The GPU platform is the one handed in with rl_gpu_platform_set; without
// one the renderer makes the game's window platform. Created, initialised,
// switched between display modes and destroyed on the main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib_pc/rl_constant_ring.h"
#include "platform/gpu/gpu.h"

class rl_generic_window_context;

constexpr uint32_t RL_DYNAMIC_VERTEX_BUFFER_BYTES = 6291456;
constexpr int32_t RL_DYNAMIC_VERTEX_BUFFERS = 3;

/// Hands the renderer the GPU platform its factory is created from (before
/// rl_startup; the platform must outlive the renderer). Null forgets it.
void rl_gpu_platform_set(gpu::Platform* platform);
/// The platform handed in, else the one the renderer made (or null).
gpu::Platform* rl_gpu_platform_get();

class rl_generic_renderer : public rl_renderer {
public:
    rl_generic_renderer();
    // Releases the query pool, the cached state objects, the immediate
    // context, and whatever initialise made (also after a failed one).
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
    // The start-up sequence above; false at the first step that fails.
    bool initialise(const rl_init_settings& settings) override;
    // The tier of the adapter's name (2 when it has none).
    uint8_t gpu_tier() override;
    bool supports_feature_level(int32_t level) override;
    // Below 2: query read delay 0; else delay 2 and the count kept.
    void set_gpu_count(int32_t count) override;
    int32_t get_gpu_count() override { return gpu_count; }
    int32_t get_output_count() override;
    int32_t get_mode_count(int32_t output) override;
    void get_output_rect(int32_t output, rl_output_rect* out) override;
    void get_display_mode(int32_t output, int32_t index, rl_display_mode* out) override;
    bool set_display_mode(int32_t output, int32_t index, int16_t full_screen_word) override;
    void get_current_display_mode(int32_t* output, int32_t* index, int16_t* full_screen_word) override;
    void draw_light_volume_stencil() override {}
    void set_light_volume_stencil_states() override {}
    void restore_states() override {}
    void process_capture_sinks() override {}

    // The default mode of an output for a requested mode: the mode itself,
    // else a preset of the monitor's aspect at 60 Hz, else the mode of that
    // aspect whose area is nearest 1280 x 720 (the higher refresh on a tie),
    // else 0.
    int32_t choose_display_mode(int32_t output, gpu::HMONITOR monitor, const rl_display_mode& requested);
    // The same with the output's monitor (0 when the adapter is not there).
    int32_t choose_display_mode_for_output(int32_t output, const rl_display_mode& requested);

    // The swap chain for the current window at a size and refresh rate
    // (full screen on the chosen output when asked), the window association
    // and the back buffer with its view; false when a step fails.
    bool create_swap_chain(int32_t width, int32_t height, const gpu::Rational& refresh);
    // The view, the buffer and the swap chain.
    void release_swap_chain();

    std::unique_ptr<gpu::Platform> own_platform;  // the window platform made when none was handed in
    rl_generic_window_context* main_window_context = nullptr;
    const char* adapter_description = nullptr;
    gpu::Factory* factory = nullptr;
    gpu::Adapter* adapter = nullptr;
    gpu::Device* device = nullptr;
    gpu::DeviceContext* immediate_context = nullptr;
    uint32_t current_topology = 0;
    uint32_t feature_level = 0;
    int32_t gpu_count = 1;
    int32_t output_index = 0;
    int32_t display_mode_index = 0;
    uint8_t full_screen = 0;
    uint8_t second_display = 0;
    uint8_t hdr = 0;
    gpu::HMONITOR monitor = 0;
    gpu::HWND window = nullptr;
    // The main window context's size and pixel scale, kept across a
    // display-mode change.
    int32_t context_width = 0;
    int32_t context_height = 0;
    float context_scale = 1.0f;
    gpu::SwapChain* swap_chain = nullptr;
    gpu::Texture2D* back_buffer = nullptr;
    gpu::RenderTargetView* back_buffer_view = nullptr;
    gpu::Buffer* dynamic_vertex_buffers[RL_DYNAMIC_VERTEX_BUFFERS] = {};
    uint32_t dynamic_vertex_index = 0;
    uint32_t dynamic_vertex_offset = 0;
    uint8_t* dynamic_vertex_data = nullptr;
    rl_constant_ring constant_ring{};
    uint8_t saved_view_cache_flag = 0;
    uint8_t draw_mode_override = 255;
    uint8_t flush_each_frame = 1;  // the immediate context is flushed at the end of each frame

private:
    bool create_device(const rl_init_settings& settings, int32_t* width, int32_t* height, float* scale);
    bool list_outputs();
};

/// The renderer singleton from the renderer allocator (alignment 8); null
/// without room.
rl_generic_renderer* rl_generic_renderer_create();
rl_generic_renderer* rl_generic_renderer_get();
/// The device and its immediate context (null before the device exists).
gpu::Device* rl_get_device();
gpu::DeviceContext* rl_get_immediate_context();
/// The device half of taking and giving back the immediate context:
/// Acquire and ReleaseOwnership on the immediate context when a device
/// exists.
void rl_device_acquire_immediate_context();
void rl_device_release_immediate_context();
/// Whether the renderer's main window context and swap chain exist.
bool rl_main_swap_chain_ready();
