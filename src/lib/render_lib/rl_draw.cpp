#include "lib/render_lib/rl_draw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/font/font.h"
#include "lib/jolib/util/math/vector.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_state_data.h"
#include "lib/render_lib/rl_state_manager.h"

namespace {

constexpr uint32_t k_no_material = 0xFFFF;
constexpr int32_t k_sphere_segments = 32;
constexpr int32_t k_ellipse_min = 5;
constexpr int32_t k_ellipse_max = 128;
// The ellipse's tessellation constants, as the shapes have always used them.
constexpr float k_draw_pi = 3.1415927f;
constexpr float k_draw_degrees_to_radians = 0.017453f;

struct bgra {
    uint8_t b, g, r, a;
};

struct point2 {
    float x, y;
};

uint8_t color_byte(float c)
{
    const float scaled = c * 255.0f;
    return scaled <= 0.0f ? 0 : scaled >= 255.0f ? 255 : uint8_t(scaled);
}

bgra bytes_of(const float rgba[4])
{
    return {color_byte(rgba[2]), color_byte(rgba[1]), color_byte(rgba[0]), color_byte(rgba[3])};
}

bgra current_color()
{
    const rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr || manager->state_data == nullptr) {
        return {0, 0, 0, 0};
    }
    return bytes_of(manager->state_data->draw_color);
}

// The vertex fields are stored one by one: a vertex built whole on the
// stack and copied is read back with wider loads than it was written with,
// which stalls every vertex of a text line.
void put_float(uint8_t* at, float value)
{
    std::memcpy(at, &value, sizeof value);
}

void put_2d(uint8_t* at, float x, float y, float u, float v, bgra c)
{
    static_assert(offsetof(rl_prim_vertex_2d, u) == 16 && offsetof(rl_prim_vertex_2d, color) == 24);
    put_float(at, x);
    put_float(at + 4, y);
    put_float(at + 8, 0.0f);
    put_float(at + 12, 0.0f);
    put_float(at + 16, u);
    put_float(at + 20, v);
    std::memcpy(at + 24, &c, sizeof c);
}

void put_3d(uint8_t* at, const vector3& p, float u, float v, bgra c)
{
    static_assert(offsetof(rl_prim_vertex_3d, u) == 12 && offsetof(rl_prim_vertex_3d, color) == 20);
    put_float(at, p.x);
    put_float(at + 4, p.y);
    put_float(at + 8, p.z);
    put_float(at + 12, u);
    put_float(at + 16, v);
    std::memcpy(at + 20, &c, sizeof c);
}

// The four strip vertices of a quad: (right, top), (right, bottom),
// (left, top), (left, bottom).
void put_quad_2d(uint8_t* at, const point2 corners[4], const point2 uvs[4], bgra c)
{
    for (int32_t i = 0; i < 4; ++i) {
        put_2d(at + i * RL_PRIMITIVE_VERTEX_2D, corners[i].x, corners[i].y, uvs[i].x, uvs[i].y, c);
    }
}

bool video_planes_set(const rl_state_manager* manager)
{
    int32_t planes[3];
    rl_state_manager_get_video_planes(manager, planes);
    return planes[0] != RL_NO_TEXTURE && planes[1] != RL_NO_TEXTURE && planes[2] != RL_NO_TEXTURE;
}

bool texture_set(const rl_state_manager* manager)
{
    return rl_state_manager_get_texture(manager) != RL_NO_TEXTURE;
}

bool material_set(const rl_state_manager* manager)
{
    return rl_state_manager_get_material_id(manager) != k_no_material;
}

// The type of a shape by the thread's texture source: video planes,
// texture, material, none.
int32_t source_type(int32_t video, int32_t texture, int32_t material, int32_t none)
{
    const rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr) {
        return none;
    }
    if (video >= 0 && video_planes_set(manager)) {
        return video;
    }
    if (texture_set(manager)) {
        return texture;
    }
    return material >= 0 && material_set(manager) ? material : none;
}

int32_t quad_type()
{
    return source_type(12, 9, 13, 8);
}

int32_t strip_3d_type()
{
    return source_type(-1, 11, 14, 10);
}

int32_t lines_3d_type()
{
    return source_type(-1, 7, -1, 6);
}

bool bitmap_size(int32_t handle, float* width, float* height)
{
    uint16_t w = 0;
    uint16_t h = 0;
    if (handle < 0 || !bmpman_get_size(handle, &w, &h) || w == 0 || h == 0) {
        return false;
    }
    *width = float(w);
    *height = float(h);
    return true;
}

void quad_2d(float left, float top, float right, float bottom, const point2 uvs[4], const uint32_t* word)
{
    rl_primitive_renderer_begin(quad_type(), word);
    if (uint8_t* const at = rl_primitive_renderer_reserve(4)) {
        const point2 corners[4] = {{right, top}, {right, bottom}, {left, top}, {left, bottom}};
        put_quad_2d(at, corners, uvs, current_color());
    }
    rl_primitive_renderer_end();
}

constexpr point2 k_quad_uvs[4] = {{1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}};

// Viewport width of the calling thread: the current render target's.
float target_width()
{
    const rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr) {
        return 0.0f;
    }
    const rl_rect rect = rl_state_manager_get_viewport_rect(manager);
    return float(rect.x1 - rect.x0);
}

char16_t wide_code(char16_t c)
{
    switch (c) {
        case 0xFDD0:
            return u'%';
        case 0xFDD1:
            return u'[';
        case 0xFDD2:
            return u'\\';
        case 0xFDD3:
            return u'{';
        default:
            return c;
    }
}

// What 2D and 3D text read from the font of an id; false (draw nothing)
// without a font or a texture size.
struct text_font {
    const font* record;
    float texture_width;
    float texture_height;
    float scale;  // F: 1 unless the id is a scaled alias
};

bool open_font(int32_t id, text_font* out)
{
    out->record = font_get(id);
    if (out->record == nullptr) {
        return false;
    }
    if (rl_state_manager* manager = rl_get_state_manager()) {
        rl_state_manager_set_texture(manager, out->record->bitmap_handle);
    }
    out->scale = font_get_scale(id);
    return out->scale > 0.0f && bitmap_size(out->record->bitmap_handle, &out->texture_width, &out->texture_height);
}

template <class Char>
size_t text_length(const Char* text)
{
    size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

template <class Char>
uint16_t text_code(Char c)
{
    if constexpr (sizeof(Char) == 1) {
        return uint8_t(c);
    } else {
        return uint16_t(wide_code(c));
    }
}

float centred_x_of(const char* text, int32_t font, float scale)
{
    int32_t width = 0;
    int32_t height = 0;
    font_get_string_size(&width, &height, text, -1, font, false);
    return (target_width() - float(width) * scale) * 0.5f;
}

float centred_x_of(const char16_t* text, int32_t font, float scale)
{
    int32_t width = 0;
    int32_t height = 0;
    font_get_wide_string_size(&width, &height, text, -1, font, false);
    return (target_width() - float(width) * scale) * 0.5f;
}

template <class Char>
void text_2d(float x, float y, const Char* text, float scale, bool centred, int32_t id, const uint32_t* word)
{
    text_font f{};
    if (text == nullptr || text[0] == 0 || !open_font(id, &f)) {
        return;
    }
    const font& record = *f.record;
    const bgra color = current_color();
    const float line_step = (font_get_line_adjustment(id) + float(record.line_height) * f.scale) * scale;
    const float cell = float(record.cell_height) * f.scale;
    float pen_x = centred ? centred_x_of(text, id, scale) : x + float(record.origin_x);
    float pen_y = y + float(record.origin_y) + font_get_draw_offset(id);
    const size_t length = text_length(text);
    rl_primitive_renderer_begin(9, word);
    for (size_t i = 0; i < length; ++i) {
        const uint16_t code = text_code(text[i]);
        if (code == '\n') {
            pen_y += line_step;
            pen_x = centred ? centred_x_of(text + i + 1, id, scale) : x;
            continue;
        }
        if (code < 32) {
            continue;
        }
        const uint16_t next = i + 1 < length ? text_code(text[i + 1]) : 0;
        int32_t width = 0;
        int32_t advance = 0;
        const int32_t glyph = font_get_char_metrics(code, next, &width, &advance, id);
        if (glyph >= 0) {
            uint8_t* const at = rl_primitive_renderer_reserve(4);
            if (at == nullptr) {
                break;
            }
            const float gx = float(record.x_positions[glyph]);
            const float gy = float(record.y_positions[glyph]);
            const float w = float(width);
            const float left_u = gx / f.texture_width + 0.5f / f.texture_width;
            const float right_u = (gx + w / f.scale) / f.texture_width;
            const float top_v = gy / f.texture_height + 0.5f / f.texture_height;
            const float bottom_v = (gy + cell) / f.texture_height;
            const float right = pen_x + w * scale;
            const float bottom = pen_y + cell * scale;
            const point2 corners[4] = {{right, pen_y}, {right, bottom}, {pen_x, pen_y}, {pen_x, bottom}};
            const point2 uvs[4] = {{right_u, top_v}, {right_u, bottom_v}, {left_u, top_v}, {left_u, bottom_v}};
            put_quad_2d(at, corners, uvs, color);
        }
        pen_x += float(advance) * scale;
    }
    rl_primitive_renderer_end();
}

// Two vertices of a 3D line, uv (0, 0) and (1, 1).
bool line_3d_vertices(const vector3& from, const vector3& to, bgra color)
{
    uint8_t* const at = rl_primitive_renderer_reserve(2);
    if (at == nullptr) {
        return false;
    }
    put_3d(at, from, 0.0f, 0.0f, color);
    put_3d(at + RL_PRIMITIVE_VERTEX_3D, to, 1.0f, 1.0f, color);
    return true;
}

}  // namespace

rl_draw* rl_draw_create()
{
    return rl_singleton_create<rl_draw>(8);
}

void rl_set_draw_color(rl_draw*, float red, float green, float blue, float alpha)
{
    if (rl_state_manager* manager = rl_get_state_manager()) {
        const float color[4] = {red, green, blue, alpha};
        rl_state_manager_set_draw_color(manager, color);
    }
}

void rl_get_draw_color(rl_draw*, float out[4])
{
    const rl_state_manager* const manager = rl_get_state_manager();
    if (manager != nullptr && manager->state_data != nullptr) {
        std::copy_n(manager->state_data->draw_color, 4, out);
    }
}

void rl_set_texture(rl_draw*, int32_t texture)
{
    if (rl_state_manager* manager = rl_get_state_manager()) {
        rl_state_manager_set_texture(manager, texture);
    }
}

void rl_set_video_planes(rl_draw*, int32_t luminance, int32_t chroma_a, int32_t chroma_b)
{
    if (rl_state_manager* manager = rl_get_state_manager()) {
        rl_state_manager_set_video_planes(manager, luminance, chroma_a, chroma_b);
    }
}

void rl_draw_set_primitive_state(rl_draw*, const uint32_t* word)
{
    rl_primitive_renderer_apply_state_word(word);
}

void rl_draw_begin_quads(rl_draw*, const uint32_t* word)
{
    rl_primitive_renderer_begin(quad_type(), word);
}

void rl_draw_begin_triangles(rl_draw*, const uint32_t* word)
{
    rl_primitive_renderer_begin(source_type(19, 16, 20, 15), word);
}

void rl_draw_begin_strip_3d(rl_draw*, const uint32_t* word)
{
    rl_primitive_renderer_begin(strip_3d_type(), word);
}

void rl_draw_begin_lines_3d(rl_draw*, const uint32_t* word)
{
    rl_primitive_renderer_begin(lines_3d_type(), word);
}

void rl_draw_add_line_3d(rl_draw*, const vector3& from, const vector3& to)
{
    line_3d_vertices(from, to, current_color());
}

uint8_t* rl_draw_reserve_strip(rl_draw*, int32_t triangles)
{
    return triangles < 1 ? nullptr : rl_primitive_renderer_reserve(triangles + 2);
}

rl_primitive_renderer_state* rl_draw_end_batch(rl_draw*)
{
    return rl_primitive_renderer_end();
}

void rl_draw_line_2d(rl_draw*, float x0, float y0, float x1, float y1, const uint32_t* word)
{
    rl_primitive_renderer_begin(4, word);
    if (uint8_t* const at = rl_primitive_renderer_reserve(2)) {
        const bgra color = current_color();
        put_2d(at, x0, y0, 0.0f, 0.0f, color);
        put_2d(at + RL_PRIMITIVE_VERTEX_2D, x1, y1, 1.0f, 1.0f, color);
    }
    rl_primitive_renderer_end();
}

void rl_draw_rect(rl_draw*, float x, float y, float width, float height, const uint32_t* word)
{
    quad_2d(x, y, x + width, y + height, k_quad_uvs, word);
}

void rl_draw_rect_rotated(rl_draw*, float centre_x, float centre_y, float width, float height, float angle,
                          const uint32_t* word)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float hw = width * 0.5f;
    const float hh = height * 0.5f;
    const point2 offsets[4] = {{hw, -hh}, {hw, hh}, {-hw, -hh}, {-hw, hh}};
    point2 corners[4];
    for (int32_t i = 0; i < 4; ++i) {
        corners[i] = {centre_x + c * offsets[i].x - s * offsets[i].y, centre_y + s * offsets[i].x + c * offsets[i].y};
    }
    rl_primitive_renderer_begin(quad_type(), word);
    if (uint8_t* const at = rl_primitive_renderer_reserve(4)) {
        put_quad_2d(at, corners, k_quad_uvs, current_color());
    }
    rl_primitive_renderer_end();
}

void rl_draw_bitmap(rl_draw*, int32_t bitmap, float x, float y, float width, float height, float u, float v,
                    float texel_width, float texel_height, bool flip_x, bool flip_y, const uint32_t* word)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr) {
        return;
    }
    rl_state_manager_set_texture(manager, bitmap);
    int32_t type = 9;
    point2 uvs[4] = {k_quad_uvs[0], k_quad_uvs[1], k_quad_uvs[2], k_quad_uvs[3]};
    float texture_width = 0.0f;
    float texture_height = 0.0f;
    if (bitmap == RL_NO_TEXTURE && material_set(manager)) {
        type = 13;  // the material's own texture, whole
    } else if (!bitmap_size(bitmap, &texture_width, &texture_height)) {
        return;  // a missing bitmap has no size to map texels by
    } else {
        float left_u = u / texture_width;
        float right_u = (u + texel_width) / texture_width;
        float top_v = v / texture_height;
        float bottom_v = (v + texel_height) / texture_height;
        if (flip_x) {
            std::swap(left_u, right_u);
        }
        if (flip_y) {
            std::swap(top_v, bottom_v);
        }
        uvs[0] = {right_u, top_v};
        uvs[1] = {right_u, bottom_v};
        uvs[2] = {left_u, top_v};
        uvs[3] = {left_u, bottom_v};
    }
    rl_primitive_renderer_begin(type, word);
    if (uint8_t* const at = rl_primitive_renderer_reserve(4)) {
        const point2 corners[4] = {{x + width, y}, {x + width, y + height}, {x, y}, {x, y + height}};
        put_quad_2d(at, corners, uvs, current_color());
    }
    rl_primitive_renderer_end();
}

void rl_draw_circle(rl_draw* draw, float x, float y, float radius, const uint32_t* word)
{
    float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    rl_get_draw_color(draw, color);
    rl_draw_ellipse(draw, x, y, radius, radius, color, word);
}

void rl_draw_ellipse(rl_draw*, float x, float y, float radius_x, float radius_y, const float color[4],
                     const uint32_t* word)
{
    const float larger = std::max(radius_x, radius_y) * k_draw_pi;
    const int32_t n =
        larger >= float(k_ellipse_max) ? k_ellipse_max : std::max(k_ellipse_min, larger > 0.0f ? int32_t(larger) : 0);
    const float step = (360.0f / float(n)) * k_draw_degrees_to_radians;
    const bgra c = color != nullptr ? bytes_of(color) : current_color();
    rl_primitive_renderer_begin(15, word);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* const at = rl_primitive_renderer_reserve(3);
        if (at == nullptr) {
            break;
        }
        const float a = float(i) * step;
        put_2d(at, x + std::sin(a) * radius_x, y + std::cos(a) * radius_y, 0.0f, 0.0f, c);
        put_2d(at + RL_PRIMITIVE_VERTEX_2D, x + std::sin(a + step) * radius_x, y + std::cos(a + step) * radius_y, 0.0f,
               0.0f, c);
        put_2d(at + 2 * RL_PRIMITIVE_VERTEX_2D, x, y, 0.0f, 0.0f, c);
    }
    rl_primitive_renderer_end();
}

void rl_draw_line_3d(rl_draw*, const vector3& from, const vector3& to, const uint32_t* word)
{
    rl_primitive_renderer_begin(lines_3d_type(), word);
    line_3d_vertices(from, to, current_color());
    rl_primitive_renderer_end();
}

void rl_draw_aabb(rl_draw* draw, const vector3& minimum, const vector3& maximum, const uint32_t* word)
{
    const vector3 centre = (minimum + maximum) * 0.5f;
    const vector3 extents = {maximum.x - minimum.x, maximum.y - minimum.y, maximum.z - minimum.z};
    rl_draw_oriented_box(draw, centre, matrix33_identity, extents, word);
}

void rl_draw_box_corners(rl_draw* draw, const vector3& a, const vector3& b, const vector3& position,
                         const matrix33& orientation, const uint32_t* word)
{
    vector3 centre = {0.0f, 0.0f, 0.0f};
    vector3_rotate_to_world(&centre, (a + b) * 0.5f, orientation);
    const vector3 extents = {b.x - a.x, b.y - a.y, b.z - a.z};
    rl_draw_oriented_box(draw, centre + position, orientation, extents, word);
}

void rl_draw_oriented_box(rl_draw*, const vector3& centre, const matrix33& orientation, const vector3& extents,
                          const uint32_t* word)
{
    const vector3 r = orientation.rvec * (extents.x * 0.5f);
    const vector3 u = orientation.uvec * (extents.y * 0.5f);
    const vector3 f = orientation.fvec * (extents.z * 0.5f);
    // Corner i takes -/+ right by bit 0, forward by bit 1, up by bit 2.
    vector3 corners[8];
    for (int32_t i = 0; i < 8; ++i) {
        const float sr = (i & 1) != 0 ? 1.0f : -1.0f;
        const float sf = (i & 2) != 0 ? 1.0f : -1.0f;
        const float su = (i & 4) != 0 ? 1.0f : -1.0f;
        corners[i] = centre + r * sr + f * sf + u * su;
    }
    // The bottom face, the top face, then the four uprights.
    static constexpr int32_t k_edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                               {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    const bgra color = current_color();
    rl_primitive_renderer_begin(lines_3d_type(), word);
    for (const auto& edge : k_edges) {
        if (!line_3d_vertices(corners[edge[0]], corners[edge[1]], color)) {
            break;
        }
    }
    rl_primitive_renderer_end();
}

void rl_draw_sphere(rl_draw*, const vector3& centre, float radius, const uint32_t* word)
{
    constexpr int32_t n = k_sphere_segments;
    float cosines[n];
    float sines[n];
    for (int32_t k = 0; k < n; ++k) {
        const float theta = float(k) * 2.0f * k_draw_pi / float(n);
        cosines[k] = std::cos(theta);
        sines[k] = std::sin(theta);
    }
    const auto ring = [&](int32_t m, vector3 out[n]) {
        const float phi = float(m) * k_draw_pi / float(n);
        const float s = std::sin(phi);
        const float c = std::cos(phi);
        for (int32_t k = 0; k < n; ++k) {
            out[k] = {centre.x + radius * s * cosines[k], centre.y + radius * c, centre.z + radius * s * sines[k]};
        }
    };
    const bgra color = current_color();
    const auto run = [&](const vector3* points, int32_t count) {
        uint8_t* const at = rl_primitive_renderer_reserve(count);
        if (at == nullptr) {
            return false;
        }
        for (int32_t i = 0; i < count; ++i) {
            put_3d(at + i * RL_PRIMITIVE_VERTEX_3D, points[i], 0.0f, 0.0f, color);
        }
        return true;
    };
    vector3 upper[n];
    vector3 lower[n];
    const vector3 top = {centre.x, centre.y + radius, centre.z};
    const vector3 bottom = {centre.x, centre.y - radius, centre.z};
    rl_primitive_renderer_begin(strip_3d_type(), word);
    bool ok = true;
    ring(1, lower);
    for (int32_t k = 0; k < n && ok; ++k) {
        const vector3 cap[3] = {top, lower[k], lower[(k + 1) % n]};
        ok = run(cap, 3);
    }
    for (int32_t m = 2; m <= n - 2 && ok; ++m) {
        std::copy_n(lower, n, upper);
        ring(m, lower);
        vector3 band[2 * n + 2];
        for (int32_t k = 0; k < n; ++k) {
            band[2 * k] = upper[k];
            band[2 * k + 1] = lower[k];
        }
        band[2 * n] = upper[0];
        band[2 * n + 1] = lower[0];
        ok = run(band, 2 * n + 2);
    }
    for (int32_t k = 0; k < n && ok; ++k) {
        const vector3 cap[3] = {bottom, lower[(k + 1) % n], lower[k]};
        ok = run(cap, 3);
    }
    rl_primitive_renderer_end();
}

void rl_draw_text(rl_draw* draw, float x, float y, const char* text, bool centred, int32_t font, const uint32_t* word)
{
    rl_draw_text_scaled(draw, x, y, text, 1.0f, centred, font, word);
}

void rl_draw_text_scaled(rl_draw*, float x, float y, const char* text, float scale, bool centred, int32_t font,
                         const uint32_t* word)
{
    text_2d(x, y, text, scale, centred, font, word);
}

void rl_draw_text_wide(rl_draw*, float x, float y, const char16_t* text, float scale, bool centred, int32_t font,
                       const uint32_t* word)
{
    text_2d(x, y, text, scale, centred, font, word);
}

void rl_draw_text_3d(rl_draw*, const vector3& start, const vector3 axes[2], float scale, const char* text,
                     int32_t font_id, const uint32_t* word)
{
    text_font f{};
    if (text == nullptr || text[0] == 0 || axes == nullptr || !open_font(font_id, &f)) {
        return;
    }
    const font& record = *f.record;
    const vector3& right = axes[0];
    const vector3& up = axes[1];
    const float half = float(record.cell_height) * 0.5f;
    const float cell = float(record.cell_height);
    const bgra color = current_color();
    const size_t length = text_length(text);
    vector3 pen = start;
    int32_t lines = 0;
    rl_primitive_renderer_begin(11, word);
    for (size_t i = 0; i < length; ++i) {
        const uint16_t code = text_code(text[i]);
        if (code == '\n') {
            ++lines;
            pen = start + up * (-float(lines) * float(record.line_height) * scale);
            continue;
        }
        const uint16_t next = i + 1 < length ? text_code(text[i + 1]) : 0;
        int32_t width = 0;
        int32_t advance = 0;
        const int32_t glyph = font_get_char_metrics(code, next, &width, &advance, font_id);
        if (glyph < 0) {
            continue;
        }
        uint8_t* const at = rl_primitive_renderer_reserve(4);
        if (at == nullptr) {
            break;
        }
        const float gx = float(record.x_positions[glyph]);
        const float gy = float(record.y_positions[glyph]);
        const float left_u = gx / f.texture_width;
        const float right_u = (gx + float(width)) / f.texture_width;
        const float top_v = gy / f.texture_height;
        const float bottom_v = (gy + cell) / f.texture_height;
        const vector3 upper_left = pen + up * (half * scale);
        const vector3 lower_left = pen + up * (-half * scale);
        const vector3 across = right * (float(width) * scale);
        put_3d(at, upper_left, left_u, top_v, color);
        put_3d(at + RL_PRIMITIVE_VERTEX_3D, upper_left + across, right_u, top_v, color);
        put_3d(at + 2 * RL_PRIMITIVE_VERTEX_3D, lower_left, left_u, bottom_v, color);
        put_3d(at + 3 * RL_PRIMITIVE_VERTEX_3D, lower_left + across, right_u, bottom_v, color);
        pen += right * (float(advance) * scale);
    }
    rl_primitive_renderer_end();
}

float rl_draw_centred_x(rl_draw*, const char* text, int32_t font, float scale)
{
    return text != nullptr ? centred_x_of(text, font, scale) : target_width() * 0.5f;
}

float rl_draw_centred_x_wide(rl_draw*, const char16_t* text, int32_t font, float scale)
{
    return text != nullptr ? centred_x_of(text, font, scale) : target_width() * 0.5f;
}
