// The game's side of the graphics device: creating it once at start-up with
// the renderer's pool capacities, display-mode requests applied between
// frames (menu requests, Alt+Enter, leaving full screen on Alt+Tab and
// similar keys and re-entering it after a restore), the screen size, aspect
// ratio and UI safe area, and the per-frame vertical-sync choice.
//
// Main thread (the window listener and keyboard callback run inside the
// message pump), except render_shadow_map_size_update (render thread).
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_memory.h"

constexpr uint64_t GRAPHICS_RENDERER_MEMORY_A = 16ull << 20;
constexpr uint64_t GRAPHICS_RENDERER_MEMORY_B = 30ull << 20;

/// Creates the device once from the renderer's start-up block as the caller
/// fills it (the requested size, 0 letting the renderer pick a mode; the
/// display flags and output; the window made first; the pools the caller
/// owns), with the game's shader pool sizes: capacities, the renderer's
/// start-up, the window made the back buffer's size when the renderer chose
/// another, the dynamic buffers, the window listener and keyboard callback.
/// False when the renderer did not start; that failure is final (a later
/// call answers false again without a second start-up).
bool graphics_device_create(const rl_init_settings& settings);
bool graphics_device_exists();
/// The start's answer to a device that could not be made: the player is told
/// once per process (a box "Failed to create graphics device" titled
/// "Graphics Error", with Yes, No and Cancel; the answer is ignored), then the
/// quit is requested, so the program ends through the normal shutdown with
/// status 0.
void graphics_device_failure_report();
/// Gives back what the creation made (the dynamic buffers) and forgets the
/// device and any failed start, before the renderer shuts down (the
/// program's exit and tests). The listener and keyboard callback stay
/// added; they do nothing until a device exists again.
void graphics_device_shutdown();

/// The back buffer's size, asked of the renderer at every call: the one
/// place the screen size is kept (0 x 0 without a device). The console asks
/// it through its draw record.
void screen_get_size(int32_t* width, int32_t* height);
int32_t screen_get_width();
int32_t screen_get_height();
/// width / height >= 1.5.
bool screen_is_wide();

/// The safe-area step: the horizontal fraction by the UI's aspect class (2 or
/// 3: h / 3; -1: h; others h / (width / (height x 16 / 9))), both renderer
/// safe frames, and the cache refilled.
void render_set_safe_area(float horizontal, float vertical);
/// The horizontal fraction of that rule (the previous one when the height is
/// 0).
float render_safe_area_horizontal(float horizontal, int32_t aspect_class, int32_t width, int32_t height);
/// The cached safe-area values: primary left, top, right edge, bottom edge,
/// inner width, inner height, span x, span y, width, height; secondary left,
/// top, right edge, bottom edge, width, height.
constexpr int32_t RENDER_SAFE_AREA_VALUES = 16;
int32_t render_safe_area_value(int32_t index);

// ---- display modes ----

/// Records a request (pending set, failed cleared); overwrites one pending.
void display_request_mode(int32_t display, int32_t mode, uint8_t full_screen, uint8_t second_flag);
/// When nothing is pending: the current display and mode with full screen
/// inverted; windowed.
void display_toggle_fullscreen();
void display_request_windowed();
/// Once a frame, between frames: applies a pending request. A mode that fails
/// (refused, or an index out of range) re-applies the current one and sets
/// the failed flag.
void display_apply_pending();
bool display_is_change_pending();
bool display_request_failed();
bool display_minimize_pending();
bool display_restore_to_fullscreen();
/// The renderer's current full-screen flag (false without a mode).
bool display_is_fullscreen();
/// The current mode; without one the back buffer's size, 60 Hz, windowed.
void display_get_current(int32_t* display, int32_t* width, int32_t* height, int32_t* refresh, bool* full_screen,
                         uint8_t* second_flag);
/// A mode below 0 gives the back buffer's size and refresh 0.
void display_get_mode_info(int32_t display, int32_t mode, int32_t* width, int32_t* height, int32_t* refresh);
int32_t display_get_count();
int32_t display_get_mode_count(int32_t display);
void display_get_current_raw(int32_t* display, int32_t* mode, uint8_t* full_screen, uint8_t* second_flag);
/// The refresh of a rational rate, rounded (0 for a denominator of 0).
int32_t display_refresh_rounded(uint32_t numerator, uint32_t denominator);

/// The per-frame vsync step: the current context's wish reaches the state
/// manager when it changes; present setting 8 and flag 0 every frame.
void vsync_update();

/// The render thread's shadow map size step (each frame): the override when
/// >= 1, else detail 1/2/3 -> 1,024/2,048/4,096; a size that differs from the
/// renderer's becomes a request.
void render_shadow_map_size_update();
/// The request not yet applied, and clears it; false when there is none.
bool render_shadow_map_size_take_request(int32_t* size);
/// A size that wins over the shadow detail (-1: none); for the console.
void render_set_shadow_map_size_override(int32_t size);
