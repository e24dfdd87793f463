// The debug and immediate drawing layer, a renderer singleton: 2D lines,
// rectangles, ellipses, bitmaps and text for the game's 2D layer, and 3D
// lines, boxes, spheres and text for debug views. Each shape becomes
// vertices of the primitive renderer: the type comes from the thread's
// texture source, the colour from its state manager and the state word from
// the caller, so a shape draws the same at once (direct mode) and while the
// main thread records its frame (queued mode).
//
// Any thread with a render context may draw; the colour and texture-source
// setters do nothing on a thread without a state manager. A shape whose
// reservation fails draws what it has and stops.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"
#include "lib/render_lib/rl_base_object.h"

class rl_primitive_renderer_state;

class rl_draw : public rl_base_object, public rl_singleton<rl_draw> {
public:
    rl_draw() : rl_singleton<rl_draw>(this) {}
    void release() override { rl_destroy_and_free(this); }
    virtual bool init() { return true; }
};

/// The singleton from the renderer allocator (alignment 8).
rl_draw* rl_draw_create();

// ---- the thread's colour and texture source ----
void rl_set_draw_color(rl_draw* draw, float red, float green, float blue, float alpha);
/// Leaves `out` untouched without a state manager.
void rl_get_draw_color(rl_draw* draw, float out[4]);
/// A bitmap handle (-1 none); setting one clears the video planes and the
/// material id.
void rl_set_texture(rl_draw* draw, int32_t texture);
void rl_set_video_planes(rl_draw* draw, int32_t luminance, int32_t chroma_a, int32_t chroma_b);
/// Applies a primitive state word without drawing.
void rl_draw_set_primitive_state(rl_draw* draw, const uint32_t* word);

// ---- batches the caller fills ----
void rl_draw_begin_quads(rl_draw* draw, const uint32_t* word);
void rl_draw_begin_triangles(rl_draw* draw, const uint32_t* word);
void rl_draw_begin_strip_3d(rl_draw* draw, const uint32_t* word);
void rl_draw_begin_lines_3d(rl_draw* draw, const uint32_t* word);
void rl_draw_add_line_3d(rl_draw* draw, const vector3& from, const vector3& to);
/// n + 2 strip vertices; null for n below 1 or without vertex memory.
uint8_t* rl_draw_reserve_strip(rl_draw* draw, int32_t triangles);
rl_primitive_renderer_state* rl_draw_end_batch(rl_draw* draw);

// ---- shapes (each one batch) ----
void rl_draw_line_2d(rl_draw* draw, float x0, float y0, float x1, float y1, const uint32_t* word);
void rl_draw_rect(rl_draw* draw, float x, float y, float width, float height, const uint32_t* word);
void rl_draw_rect_rotated(rl_draw* draw, float centre_x, float centre_y, float width, float height, float angle,
                          const uint32_t* word);
/// A texel rectangle of a bitmap; a bitmap whose size reads 0 draws nothing.
void rl_draw_bitmap(rl_draw* draw, int32_t bitmap, float x, float y, float width, float height, float u, float v,
                    float texel_width, float texel_height, bool flip_x, bool flip_y, const uint32_t* word);
void rl_draw_circle(rl_draw* draw, float x, float y, float radius, const uint32_t* word);
/// 5 to 128 triangles by the larger radius, in the given colour.
void rl_draw_ellipse(rl_draw* draw, float x, float y, float radius_x, float radius_y, const float color[4],
                     const uint32_t* word);
void rl_draw_line_3d(rl_draw* draw, const vector3& from, const vector3& to, const uint32_t* word);
void rl_draw_aabb(rl_draw* draw, const vector3& minimum, const vector3& maximum, const uint32_t* word);
void rl_draw_box_corners(rl_draw* draw, const vector3& a, const vector3& b, const vector3& position,
                         const matrix33& orientation, const uint32_t* word);
/// Twelve edges of the box of full `extents` around `centre`.
void rl_draw_oriented_box(rl_draw* draw, const vector3& centre, const matrix33& orientation, const vector3& extents,
                          const uint32_t* word);
void rl_draw_sphere(rl_draw* draw, const vector3& centre, float radius, const uint32_t* word);

// ---- text (nothing for a font id without a font, a null or empty string,
// or a font texture whose size reads 0) ----
void rl_draw_text(rl_draw* draw, float x, float y, const char* text, bool centred, int32_t font, const uint32_t* word);
void rl_draw_text_scaled(rl_draw* draw, float x, float y, const char* text, float scale, bool centred, int32_t font,
                         const uint32_t* word);
/// 16-bit text; 0xFDD0-0xFDD3 draw as '%', '[', '\' and '{'.
void rl_draw_text_wide(rl_draw* draw, float x, float y, const char16_t* text, float scale, bool centred, int32_t font,
                       const uint32_t* word);
/// Text along `axes[0]` (right) and `axes[1]` (up) from `start`.
void rl_draw_text_3d(rl_draw* draw, const vector3& start, const vector3 axes[2], float scale, const char* text,
                     int32_t font, const uint32_t* word);
/// The x at which the string is centred on the current viewport.
float rl_draw_centred_x(rl_draw* draw, const char* text, int32_t font, float scale);
float rl_draw_centred_x_wide(rl_draw* draw, const char16_t* text, int32_t font, float scale);
