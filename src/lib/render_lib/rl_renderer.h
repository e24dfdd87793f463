// The platform-independent renderer, a singleton whose platform subclass
// creates the device. This holds its fields, its virtual operations in
// order, the base implementations, the mode presets and the frame-state
// helpers. Device and frame operations are the platform subclass's.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_state_values.h"

class rl_render_texture_manager;
class image_writer;
class rl_light;
class rl_renderer_metrics;

/// A rectangle of the window in pixels: left and top inclusive, right and
/// bottom exclusive.
struct rl_capture_rect {
    int32_t left, top, right, bottom;
};

struct rl_display_mode {
    uint32_t width;
    uint32_t height;
    uint32_t refresh_numerator;
    uint32_t refresh_denominator;
};

struct rl_output_rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

class rl_renderer : public rl_base_object, public rl_singleton<rl_renderer> {
public:
    rl_renderer();
    // Releases the metrics record, the immediate state manager and the
    // texture manager.
    ~rl_renderer() override;

    virtual void begin_frame() = 0;
    virtual void bind_back_buffer() = 0;
    // Begin/end pairs of render modes with a nesting count in the thread's
    // state manager (see the presets below).
    virtual void begin_mask_mode(int32_t mask) = 0;
    virtual void end_mask_mode() = 0;
    virtual void begin_full_mode() = 0;
    virtual void end_full_mode() = 0;
    virtual void begin_simple_mode() = 0;
    virtual void end_simple_mode() = 0;
    virtual void push_uncached_views() = 0;
    virtual void pop_uncached_views() = 0;
    virtual void end_frame() = 0;
    virtual void frame_hook() = 0;
    // Flag bit 0 clears every bound colour target to the colour; bits 1-2
    // clear the bound depth-stencil view ((flags >> 1) & 3: depth, stencil).
    virtual void clear_targets(const float color[4], uint32_t flags, float depth, uint8_t stencil) = 0;
    // The same with a packed colour whose byte 0 is blue, then green, red
    // and alpha.
    virtual void clear_targets_packed(uint32_t color, uint32_t flags, float depth, uint8_t stencil) = 0;
    virtual bool device_ok() = 0;
    // Reads the back buffer (clipped to the rectangle when given) into the
    // writer, scaled; false when nothing could be read or written.
    virtual bool capture_back_buffer(image_writer* writer, const rl_capture_rect* rect, float scale) = 0;
    virtual void add_capture_sink(void* sink) { (void)sink; }
    virtual void remove_capture_sink(void* sink) { (void)sink; }
    // The default states of the calling thread (run once, after the device
    // and the thread's render context exist); sets ready.
    virtual bool initialise(const rl_init_settings& settings);
    virtual void post_start() {}
    virtual uint8_t gpu_tier() = 0;
    virtual bool supports_feature_level(int32_t level) = 0;
    virtual void set_gpu_count(int32_t count) { (void)count; }
    virtual int32_t get_gpu_count() { return 1; }
    virtual int32_t get_output_count() { return 1; }
    virtual int32_t get_mode_count(int32_t output)
    {
        (void)output;
        return 1;
    }
    virtual void get_output_rect(int32_t output, rl_output_rect* out);
    virtual void get_display_mode(int32_t output, int32_t index, rl_display_mode* out);
    // The index of the mode of the wanted size whose refresh rate is
    // closest to the wanted one (the first of equally close ones); -1 when
    // no mode has that size. (The device side calls it find_display_mode.)
    virtual int32_t find_closest_display_mode(int32_t output, const rl_display_mode& wanted);
    // Switches to a mode of an output, full screen or windowed, with the
    // second display flag the game keeps beside it.
    virtual bool set_display_mode(int32_t output, int32_t index, uint8_t full_screen, uint8_t second_display)
    {
        (void)output;
        (void)index;
        (void)full_screen;
        (void)second_display;
        return true;
    }
    virtual void get_current_display_mode(int32_t* output, int32_t* index, uint8_t* full_screen,
                                          uint8_t* second_display);
    // Creates the particle renderer when needed and empties its pools (the
    // game calls it at the start of each frame).
    virtual void reset_particle_memory();
    virtual void particle_hook() {}
    // Stored in the current window context of the calling thread's state
    // manager (nothing without one).
    virtual void set_shadow_map_size(int32_t size);
    // 0 without a state manager or window context.
    virtual int32_t get_shadow_map_size();
    // Stores the anti-aliasing level in the thread's window context and
    // makes the targets that depend on it again (the platform's).
    virtual void set_aa_level(int32_t level) { (void)level; }
    // The thread's window context's anti-aliasing level; 0 without one.
    virtual int32_t aa_level();
    // Marks a light's volume in the stencil buffer (front or back faces).
    virtual void draw_light_volume_stencil(const rl_light* light, bool front) = 0;
    // Pushes every state group and applies the marking states.
    virtual void set_light_volume_stencil_states(bool front, bool second) = 0;
    virtual void restore_states() = 0;
    virtual void process_capture_sinks() = 0;

    rl_renderer_metrics* metrics = nullptr;
    uint8_t ready = 0;
    float pair_constant[2] = {-1.0f, -1.0f};
    uint8_t tiled_projection = 0;
    int32_t tile_count[2] = {0, 0};
    int32_t tile_index[2] = {0, 0};
    rl_render_texture_manager* texture_manager = nullptr;
    // Frames begun since start-up: the platform counts each bind of the
    // back buffer.
    uint32_t frame_counter = 0;
    // The frame pipeline's pass kind (3: passes keep the states they find)
    // and the environment record of the current pass.
    int32_t pass_kind = 0;
    const void* current_environment = nullptr;
};

/// Writes (a, b, 0, 0) to engine constant 2 of the thread's state manager
/// unless (a, b) equals the stored pair (a NaN never does).
void rl_renderer_set_pair_constant(float a, float b);
/// The frame's reset: the stored pair to (-1, -1), stencil off (12 = 0),
/// viewport and scissor to the thread's window context.
void rl_reset_frame_states();
bool rl_renderer_tiled_projection();
void rl_renderer_tile_count(int32_t* x, int32_t* y);
void rl_renderer_tile_index(int32_t* x, int32_t* y);

/// Counts one overflow of a fixed renderer pool (an empty pool of state
/// managers or state data blocks). Any thread.
void rl_renderer_count_overflow();
/// Takes back one counted overflow (a pool that counts once while it stays
/// empty, once it has room again).
void rl_renderer_take_back_overflow();
uint32_t rl_renderer_overflow_count();

enum class rl_render_mode { mask, full, simple };

/// The (state, value) pairs of a mode preset for the flag byte F and the
/// mode value M of the state manager.
void rl_renderer_mode_preset(rl_render_mode kind, uint8_t flag, int32_t mode, rl_state_list* out);
/// The outermost begin of a mode pair: stores the mode value and applies the
/// preset on the calling thread's state manager (nothing without one).
void rl_renderer_begin_mode(rl_render_mode kind, int32_t mode);
/// The outermost end: resets the material pass, stores 0 and applies the
/// preset again.
void rl_renderer_end_mode(rl_render_mode kind);
