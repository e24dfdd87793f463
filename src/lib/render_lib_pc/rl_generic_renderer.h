// The platform renderer over the GPU device layer: the one renderer object
// of the process. Its initialise picks the vendor display interface,
// creates the device ("RL: create d3d device": factory, adapter 0, the
// outputs and their modes, the size of the chosen mode, the device at 11_1
// or 11_0 with frame latency 2, the main swap chain and its back buffer
// over the window it is given), makes the calling thread a render thread ("RL: initialize
// thread"), then ("RL: init d3d mempool") the main window context, the
// query pool, the samplers, the constant ring, the base initialise, three
// dynamic vertex buffers, the vertex formats and the resource pools, and
// binds the main window context to the window.
//
// Frames run on the render thread, which holds the immediate context:
// begin_frame, the passes, bind_back_buffer before the final composition,
// end_frame (present). The draw functions below use the calling thread's
// state manager and its context; rl_renderer_map_dynamic_buffer may run on
// any thread (the reservation is one atomic add, the map of the persistently
// mapped buffer touches no API state).
//
// The GPU platform is the one handed in with rl_gpu_platform_set; without
// one the renderer makes the game's window platform, which presents into
// the window layer's main window: the caller makes that window first and
// hands it in with the start-up settings. Created, initialised, switched
// between display modes and destroyed on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "lib/jolib/util/math/math_types.h"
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

    // Topology triangle list, the fixed samplers on every stage, the query
    // pool polled, back buffer and main depth bound, the pending texture
    // updates, a full clear with several GPUs, the base's frame reset. The
    // first call also looks up the light-volume techniques.
    void begin_frame() override;
    // Back buffer and main depth bound, full-window viewport, pending state
    // committed, texture bindings cleared, state cache reset, frame + 1.
    void bind_back_buffer() override;
    void begin_mask_mode(int32_t mask) override;
    void end_mask_mode() override;
    void begin_full_mode() override;
    void end_full_mode() override;
    void begin_simple_mode() override;
    void end_simple_mode() override;
    // The outermost push also begins the mask mode (-1) and turns the
    // view cache off (unbinding every texture); the pop to 0 undoes both.
    void push_uncached_views() override;
    void pop_uncached_views() override;
    // The constant ring's frame end, the next dynamic vertex buffer from
    // offset 0, a flush (unless AMD), present, the present time to metrics.
    void end_frame() override;
    void frame_hook() override {}
    void clear_targets(const float color[4], uint32_t flags, float depth, uint8_t stencil) override;
    void clear_targets_packed(uint32_t color, uint32_t flags, float depth, uint8_t stencil) override;
    bool device_ok() override { return true; }
    // Clips to the window context (negative left and top become 0), copies
    // the back buffer to a CPU-readable texture and writes it bilinearly
    // scaled, three bytes per pixel packed by the writer. False, creating
    // nothing, for an empty clip or an output of 0 pixels; false when the
    // copy, its map or the writer's begin fails.
    bool capture_back_buffer(image_writer* writer, const rl_capture_rect* rect, float scale) override;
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
    bool set_display_mode(int32_t output, int32_t index, uint8_t full_screen, uint8_t second_display) override;
    void get_current_display_mode(int32_t* output, int32_t* index, uint8_t* full_screen,
                                  uint8_t* second_display) override;
    // The light's volume drawn with the marking states and its technique
    // (a custom object, sphere, cone or tube), then the second volume;
    // every state group is restored and stream 0 unbound.
    void draw_light_volume_stencil(const rl_light* light, bool front) override;
    void set_light_volume_stencil_states(bool front, bool second) override;
    // The level in both fields of the thread's window context; the shared
    // targets 49, 50, 47 and 48 made again, lighting resources 0 and 1
    // refreshed, the shadow resources made again, and the targets marked
    // changed.
    void set_aa_level(int32_t level) override;
    // Pops every state group of the thread's state manager (mask 255).
    void restore_states() override;
    // The frame capture sinks (rl_capture_sinks.h): the sink is an
    // rl_capture_sink.
    void add_capture_sink(void* sink) override;
    void remove_capture_sink(void* sink) override;
    void process_capture_sinks() override;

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
    // The back buffer's size, set with the swap chain and cleared with it,
    // so that any thread may ask it while the main thread changes the
    // display mode (0 without a back buffer).
    std::atomic<int32_t> back_buffer_width{0};
    std::atomic<int32_t> back_buffer_height{0};
    gpu::RenderTargetView* back_buffer_view = nullptr;
    gpu::Buffer* dynamic_vertex_buffers[RL_DYNAMIC_VERTEX_BUFFERS] = {};
    uint32_t dynamic_vertex_index = 0;
    std::atomic<uint64_t> dynamic_vertex_offset{0};  // reserved bytes of the current buffer
    rl_constant_ring constant_ring{};
    uint8_t saved_view_cache_flag = 0;
    uint8_t draw_mode_override = 255;
    uint8_t flush_each_frame = 1;  // the immediate context is flushed at the end of each frame
    float clear_color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int32_t uncached_views_depth = 0;
    // The light-volume techniques and their constants, looked up by the
    // first begin_frame (-1 when missing).
    bool light_volume_lookups_done = false;
    int32_t stencil_technique = -1;
    int32_t stencil_tube_technique = -1;
    int32_t stencil_cone_technique = -1;
    int32_t cone_parameters_constant = -1;
    int32_t tube_size_constant = -1;
    // Light-volume marking: the nesting counter, the scale of the volumes
    // and whether second volume objects are drawn.
    int32_t light_volume_counter = 0;
    float light_volume_scale = 1.0f;
    uint8_t second_volumes = 1;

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
/// Whether the render targets changed since the last call (an
/// anti-aliasing change sets it); clears the mark.
bool rl_renderer_take_targets_changed();
/// Whether the renderer's main window context and swap chain exist.
bool rl_main_swap_chain_ready();

/// Draws through the calling thread's state manager: the pending state is
/// committed (a failed commit skips the draw: false), the topology is set
/// only when it differs from the last one set, the draw is issued and
/// counted in the renderer's metrics.
bool rl_draw_primitives(uint32_t topology, uint32_t first_vertex, uint32_t vertex_count);
bool rl_draw_indexed(uint32_t topology, uint32_t index_count, uint32_t first_index, int32_t base_vertex);
bool rl_draw_indexed_instanced(uint32_t topology, uint32_t index_count, uint32_t instance_count, uint32_t first_index,
                               int32_t base_vertex, uint32_t first_instance);

/// Reserves bytes (rounded up to 16) of the frame's dynamic vertex buffer
/// and answers their address, with the offset in the buffer; null and
/// offset -1 when the buffer's 6,291,456 bytes would be passed. Any thread;
/// every successful map is followed by one unmap.
uint8_t* rl_renderer_map_dynamic_buffer(int32_t bytes, int32_t* offset);
void rl_renderer_unmap_dynamic_buffer();
/// The buffer the current frame's reservations are in (null before start).
gpu::Buffer* rl_renderer_dynamic_buffer();

// The draws of meshes, instanced batches and light volumes
// (rl_generic_renderer_draws.cpp).

struct rl_mesh_material;
class rl_mesh;
struct rl_state_list;

/// One part of a mesh: nothing without a state manager, with draw-enable
/// clear, or for a LOD row, part column or material outside the mesh's
/// tables. With the state manager's instancing flag set, stream 4 is the
/// frame's dynamic buffer at the offset and stride and the draw is
/// instanced.
void rl_draw_mesh_part(const rl_mesh* mesh, int32_t lod, int32_t part, uint32_t instance_count,
                       uint32_t instance_offset, uint32_t instance_stride);
/// Selects the material's vertex format (255 keeps the current one, an
/// index above 110 none), its vertex buffer as stream 0 and the mesh's index
/// buffer (R16_UINT for 2-byte indices, else R32_UINT).
void rl_bind_mesh_buffers(const rl_mesh* mesh, const rl_mesh_material* material);
/// Topology 5 (strip) for kind 0, else 4 (list); the draw-mode override
/// (not 255) replaces the mesh's kind.
uint32_t rl_mesh_topology(uint8_t kind);

constexpr int32_t RL_INSTANCE_DRAWS = 5120;
constexpr int32_t RL_INSTANCE_RUNS = 19999;
constexpr uint32_t RL_INSTANCE_MATRIX_BYTES = 64;
constexpr uint16_t RL_INSTANCE_SKIP = 0xFFFF;

/// One instance of a batch: its index into the matrices (0xFFFF: skipped),
/// the key that groups consecutive entries into a run, and the run's index
/// range.
struct rl_instance_entry {
    uint16_t instance;
    uint32_t group_key;
    int32_t start_index;
    int32_t index_count;
};

/// Consecutive instances drawn with one instanced draw.
struct rl_instance_run {
    int32_t start_index;
    int32_t index_count;
    uint32_t offset;  // of its first matrix in the dynamic vertex buffer
    std::atomic<int32_t> instance_count;
    rl_instance_run* next;
};

struct rl_instance_draw {
    const rl_mesh_material* material;
    const rl_mesh* mesh;
    rl_instance_run* first_run;
    rl_instance_run* last_run;
    uint8_t ready;
};

/// Empties both per-frame pools.
void rl_instance_pools_reset();
/// The next record (not ready, no runs); null when 5,120 are taken.
rl_instance_draw* rl_instance_draw_alloc();
/// Reserves count x 64 bytes of the dynamic buffer (none left: metrics flag
/// 2, nothing more), then copies each entry's matrix, opening a run when
/// the group key changes (no run left: flag 0x800, the walk stops and the
/// record stays not ready). Entries with index 0xFFFF are skipped.
void rl_instance_draw_fill(rl_instance_draw* record, const rl_mesh* mesh, uint32_t material_index,
                           const rl_instance_entry* entries, int32_t count, const matrix44* matrices);
/// Draws a ready record: one instanced draw per run, stream 4 at the run's
/// offset with stride 64.
void rl_instance_draw_submit(const rl_instance_draw* record);

/// The pairs of the light-volume marking block, in order (at most 32).
void rl_light_volume_stencil_states(bool front, bool second, rl_state_list* out);
/// The cone technique's constant: (angle clamped to pi/2, scale, radius,
/// ceil((angle - pi/8) / (pi/8))); the tube's: (scale x radius, length).
void rl_light_volume_cone_parameters(float angle, float scale, float radius, float out[4]);
void rl_light_volume_tube_size(float scale, float radius, float length, float out[2]);

/// Writes `bytes` as 16-byte registers into engine constant 0's range
/// without uploading.
void rl_set_engine_constant_block(const void* bytes, uint32_t byte_count);
/// How many registers of engine buffer 4 its ring bindings cover (0: all
/// 768).
void rl_set_constant_buffer_4_size(uint32_t registers);

struct rl_decal;
/// A decal's projection for the next draw: 50 its colour premultiplied by
/// alpha x fade, 51 the reciprocal box size with its age in ms, 52 the
/// texture rectangle's scale and offset per axis; 53-56 its position and
/// three rows, 57 the row lengths times its growth (fourth components 0).
void rl_upload_constants_50_52(const rl_decal* decal, float age);
void rl_upload_constants_53_57(const rl_decal* decal);

/// A renderable's bounds as two points (24 bytes): reading turns the
/// minimum and maximum into centre, half extents and radius; writing
/// stores centre - half extents and centre + half extents.
void rl_renderable_bounds_serialize(uint8_t* buffer, bool reading, vector3* center, vector3* half_extents,
                                    float* radius);
