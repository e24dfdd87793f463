// The game's draw API: 2D shapes, bitmaps and text, wire boxes and raw
// triangle batches in the game's colour conventions (bytes 0-255), recorded
// into the renderer's immediate drawing and primitive renderer, and two
// dynamic geometry buffers that game code fills directly.
//
// Main thread, while it builds a frame (queued mode; the render thread
// replays), except: game_vertex_alloc and game_index_alloc (any thread,
// atomic cursors), and game_dynamic_buffers_upload, game_dynamic_draw and
// game_dynamic_buffers_reset (render thread).
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

// An x of exactly this value centres a text horizontally.
constexpr int32_t DRAW_CENTRED_X = 32768;
constexpr uint32_t GAME_DYNAMIC_VERTEX_BYTES = 524288;
constexpr uint32_t GAME_DYNAMIC_INDICES = 262144;

// ---- colour and state ----

/// A colour record's bytes: red, green, blue, alpha.
void draw_set_color(const uint8_t rgba[4]);
void draw_set_color_components(int32_t red, int32_t green, int32_t blue, int32_t alpha);
void draw_set_color_float(float red, float green, float blue, float alpha);
void draw_get_color(float* red, float* green, float* blue, float* alpha);
/// Each float x 255, truncated.
void draw_get_color_bytes(int32_t* red, int32_t* green, int32_t* blue, int32_t* alpha);
/// Alpha bits 24-31, red 16-23, green 8-15, blue 0-7.
uint32_t draw_get_color_packed();
/// Keeps red, green and blue (each rounded down to a whole byte value).
void draw_set_alpha(int32_t alpha);
/// -1: none.
void draw_set_bitmap(int32_t bitmap);
void draw_set_primitive_state(uint32_t state);

// ---- shapes (each selects no bitmap first, unless it takes one) ----

void draw_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t state);
void draw_line_float(float x0, float y0, float x1, float y1, uint32_t state);
void draw_rect_outline(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t state);
void draw_rect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t state);
/// Truncated to integers.
void draw_rect_float(float x, float y, float width, float height, uint32_t state);
void draw_rect_bitmap(int32_t bitmap, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t state);
void draw_box_3d(const matrix43& transform, const vector3& minimum, const vector3& maximum, uint32_t state);

// ---- bitmaps ----

/// A width x height quad about its centre, turned by `angle` (radians),
/// textured with the source rectangle (texels) of the bitmap; a flip swaps
/// that axis's texture coordinates.
void draw_bitmap_quad(int32_t bitmap, float centre_x, float centre_y, float width, float height, float source_x,
                      float source_y, float source_width, float source_height, bool flip_h, bool flip_v, float angle,
                      uint32_t state);
/// The whole bitmap at its size times `scale`.
void draw_bitmap_rotated(int32_t bitmap, float centre_x, float centre_y, float angle, float scale, uint32_t state);

// ---- text ----

void draw_string(int32_t x, int32_t y, const char* text, int32_t font, uint32_t state);
void draw_string_scaled(int32_t x, int32_t y, const char* text, float scale, int32_t font, uint32_t state);
void draw_wstring_scaled(int32_t x, int32_t y, const char16_t* text, float scale, int32_t font, uint32_t state);
/// Centred when x is 32768.0.
void draw_wstring_scaled_float(float x, float y, const char16_t* text, float scale, int32_t font, uint32_t state);

// ---- raw batches ----

void draw_begin_triangles(uint32_t state);
void draw_begin_quads(uint32_t state);
/// floor(n / 3) x 3 vertices; null when that is 0 or no memory is left.
uint8_t* draw_reserve_triangles(int32_t vertices);
uint8_t* draw_reserve_vertices(int32_t vertices);
void draw_end_batch();
/// Writes one 28-byte primitive vertex (x, y, 0, 0, u, v, packed colour).
void draw_put_vertex_2d(uint8_t* at, float x, float y, float u, float v, uint32_t packed);

// ---- dynamic geometry buffers ----
// Producers write into CPU staging memory; the render thread uploads the
// used ranges once a frame, before the first dynamic draw.

/// Makes the GPU buffers (at device creation); false when the device
/// refuses.
bool game_dynamic_buffers_create();
/// Releases the GPU buffers (before the renderer shuts down).
void game_dynamic_buffers_release();
/// Whether the GPU buffers exist.
bool game_dynamic_buffers_exist();
/// The write address of `bytes` and their offset; null once the frame's
/// 524,288 bytes are used up (every later call in the frame fails too).
void* game_vertex_alloc(uint32_t bytes, uint32_t* offset);
/// The same for 16-bit indices, 262,144 a frame.
uint16_t* game_index_alloc(uint32_t count, uint32_t* offset);
/// Nothing to do: the staging memory needs no unmapping.
void game_vertex_unmap();
void game_index_unmap();
/// Render thread: copies the frame's used ranges into the GPU buffers.
void game_dynamic_buffers_upload();
/// Kind 0 (list) or 1 (strip) of 16-bit indexed triangles from the dynamic
/// buffers in a vertex format; other kinds draw nothing.
void game_dynamic_draw(int32_t kind, int32_t vertex_format, uint32_t stride, uint32_t vertex_offset,
                       uint32_t first_index, uint32_t index_count);
/// Render thread, end of frame: both cursors to 0.
void game_dynamic_buffers_reset();
/// Bytes and indices used this frame (tests).
uint64_t game_vertex_used();
uint64_t game_index_used();

// ---- console callbacks ----

/// Alpha 0 draws nothing; otherwise the console's state, the colour, the
/// rectangle.
void console_draw_rect_callback(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t rgba[4]);
/// Always measures the text; draws it unless the alpha is 0.
void console_draw_text_callback(const char* text, int32_t x, int32_t y, int32_t font, int32_t* width, int32_t* height,
                                const uint8_t rgba[4]);
/// The console's primitive state word.
constexpr uint32_t CONSOLE_DRAW_STATE = 5;

/// The game draw API's frame side in game, after the hand-over (for now
/// nothing: the buffers are reset by the render thread).
void game_draw_frame();
