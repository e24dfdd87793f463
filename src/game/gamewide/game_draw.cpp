#include "game/gamewide/game_draw.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/font/font.h"
#include "lib/render_lib/rl_draw.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_vertex_format_library.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_vertex_format_library.h"
#include "lib/render_lib_pc/rl_vertex_buffer.h"

namespace {

constexpr float k_byte_to_float = 0.003921569f;
// The 2D triangle strip with a texture handle.
constexpr int32_t k_bitmap_strip_type = 9;

// The dynamic buffers: CPU staging memory behind 64-bit cursors (a frame of
// failing calls cannot wrap them back into range), and the GPU buffers the
// render thread fills.
struct dynamic_buffers {
    std::unique_ptr<uint8_t[]> vertices{new uint8_t[GAME_DYNAMIC_VERTEX_BYTES]};
    std::unique_ptr<uint16_t[]> indices{new uint16_t[GAME_DYNAMIC_INDICES]};
    std::atomic<uint64_t> vertex_cursor{0};
    std::atomic<uint64_t> index_cursor{0};
    rl_vertex_buffer gpu_vertices{};
    rl_index_buffer gpu_indices{};
    bool uploaded = false;  // this frame's ranges are in the GPU buffers
};

dynamic_buffers& buffers()
{
    static dynamic_buffers b;
    return b;
}

rl_draw* drawer()
{
    return rl_draw::instance();
}

uint8_t byte_of(float f)
{
    return uint8_t(int32_t(f * 255.0f));
}

void no_bitmap()
{
    rl_set_texture(drawer(), -1);
}

// Allocation from a staging cursor: the old cursor, or the limit when the
// range does not fit (the cursor stays advanced all the same).
uint64_t take_range(std::atomic<uint64_t>& cursor, uint64_t amount, uint64_t limit)
{
    const uint64_t old = cursor.fetch_add(amount, std::memory_order_relaxed);
    return old + amount > limit ? limit : old;
}

}  // namespace

void draw_put_vertex_2d(uint8_t* at, float x, float y, float u, float v, uint32_t packed)
{
    rl_prim_vertex_2d vertex{x, y, 0.0f, 0.0f, u, v, {}};
    std::memcpy(vertex.color, &packed, sizeof packed);  // bytes blue, green, red, alpha
    std::memcpy(at, &vertex, sizeof vertex);
}

void draw_set_color(const uint8_t rgba[4])
{
    draw_set_color_components(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void draw_set_color_components(int32_t red, int32_t green, int32_t blue, int32_t alpha)
{
    rl_set_draw_color(drawer(), float(red) * k_byte_to_float, float(green) * k_byte_to_float,
                      float(blue) * k_byte_to_float, float(alpha) * k_byte_to_float);
}

void draw_set_color_float(float red, float green, float blue, float alpha)
{
    rl_set_draw_color(drawer(), red, green, blue, alpha);
}

void draw_get_color(float* red, float* green, float* blue, float* alpha)
{
    float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    rl_get_draw_color(drawer(), c);
    *red = c[0];
    *green = c[1];
    *blue = c[2];
    *alpha = c[3];
}

void draw_get_color_bytes(int32_t* red, int32_t* green, int32_t* blue, int32_t* alpha)
{
    float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    rl_get_draw_color(drawer(), c);
    *red = byte_of(c[0]);
    *green = byte_of(c[1]);
    *blue = byte_of(c[2]);
    *alpha = byte_of(c[3]);
}

uint32_t draw_get_color_packed()
{
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
    int32_t a = 0;
    draw_get_color_bytes(&r, &g, &b, &a);
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

void draw_set_alpha(int32_t alpha)
{
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
    int32_t a = 0;
    draw_get_color_bytes(&r, &g, &b, &a);
    draw_set_color_components(r, g, b, alpha);
}

void draw_set_bitmap(int32_t bitmap)
{
    rl_set_texture(drawer(), bitmap);
}

void draw_set_primitive_state(uint32_t state)
{
    rl_draw_set_primitive_state(drawer(), &state);
}

void draw_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t state)
{
    draw_line_float(float(x0), float(y0), float(x1), float(y1), state);
}

void draw_line_float(float x0, float y0, float x1, float y1, uint32_t state)
{
    no_bitmap();
    rl_draw_line_2d(drawer(), x0, y0, x1, y1, &state);
}

void draw_rect_outline(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t state)
{
    no_bitmap();
    const float l = float(x);
    const float t = float(y);
    const float r = float(x + width);
    const float b = float(y + height);
    rl_draw_line_2d(drawer(), l, t, r, t, &state);
    rl_draw_line_2d(drawer(), r, t, r, b, &state);
    rl_draw_line_2d(drawer(), l, b, r, b, &state);
    rl_draw_line_2d(drawer(), l, t, l, b, &state);
}

void draw_rect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t state)
{
    no_bitmap();
    rl_draw_rect(drawer(), float(x), float(y), float(width), float(height), &state);
}

void draw_rect_float(float x, float y, float width, float height, uint32_t state)
{
    draw_rect(int32_t(x), int32_t(y), int32_t(width), int32_t(height), state);
}

void draw_rect_bitmap(int32_t bitmap, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t state)
{
    draw_set_bitmap(bitmap);
    rl_draw_rect(drawer(), float(x), float(y), float(width), float(height), &state);
}

void draw_box_3d(const matrix43& transform, const vector3& minimum, const vector3& maximum, uint32_t state)
{
    no_bitmap();
    rl_draw_box_corners(drawer(), minimum, maximum, transform.pos, transform.orient, &state);
}

void draw_bitmap_quad(int32_t bitmap, float centre_x, float centre_y, float width, float height, float source_x,
                      float source_y, float source_width, float source_height, bool flip_h, bool flip_v, float angle,
                      uint32_t state)
{
    uint16_t bw = 0;
    uint16_t bh = 0;
    if (!bmpman_get_size(bitmap, &bw, &bh) || bw == 0 || bh == 0) {
        return;
    }
    float left = source_x / float(bw);
    float right = (source_x + source_width) / float(bw);
    float top = source_y / float(bh);
    float bottom = (source_y + source_height) / float(bh);
    if (flip_h) {
        std::swap(left, right);
    }
    if (flip_v) {
        std::swap(top, bottom);
    }
    // Half sizes: the width runs along the turned x axis, the height along
    // the turned y axis, so the quad keeps its shape at every angle.
    const float w = width * 0.5f;
    const float h = height * 0.5f;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float corners[4][2] = {
        {w * c + h * s, w * s - h * c},
        {w * c - h * s, w * s + h * c},
        {-(w * c) + h * s, -(w * s) - h * c},
        {-(w * c + h * s), h * c - w * s},
    };
    const float uvs[4][2] = {{right, top}, {right, bottom}, {left, top}, {left, bottom}};
    draw_set_bitmap(bitmap);
    const uint32_t packed = draw_get_color_packed();
    rl_primitive_renderer_begin(k_bitmap_strip_type, &state);
    if (uint8_t* const at = rl_primitive_renderer_reserve(4)) {
        for (int32_t i = 0; i < 4; ++i) {
            draw_put_vertex_2d(at + i * RL_PRIMITIVE_VERTEX_2D, centre_x + corners[i][0], centre_y + corners[i][1],
                               uvs[i][0], uvs[i][1], packed);
        }
    }
    rl_primitive_renderer_end();
}

void draw_bitmap_rotated(int32_t bitmap, float centre_x, float centre_y, float angle, float scale, uint32_t state)
{
    uint16_t bw = 0;
    uint16_t bh = 0;
    if (!bmpman_get_size(bitmap, &bw, &bh)) {
        return;
    }
    draw_bitmap_quad(bitmap, centre_x, centre_y, float(bw) * scale, float(bh) * scale, 0.0f, 0.0f, float(bw), float(bh),
                     false, false, angle, state);
}

void draw_string(int32_t x, int32_t y, const char* text, int32_t font, uint32_t state)
{
    no_bitmap();
    rl_draw_text(drawer(), float(x), float(y), text, x == DRAW_CENTRED_X, font, &state);
}

void draw_string_scaled(int32_t x, int32_t y, const char* text, float scale, int32_t font, uint32_t state)
{
    no_bitmap();
    rl_draw_text_scaled(drawer(), float(x), float(y), text, scale, x == DRAW_CENTRED_X, font, &state);
}

void draw_wstring_scaled(int32_t x, int32_t y, const char16_t* text, float scale, int32_t font, uint32_t state)
{
    no_bitmap();
    rl_draw_text_wide(drawer(), float(x), float(y), text, scale, x == DRAW_CENTRED_X, font, &state);
}

void draw_wstring_scaled_float(float x, float y, const char16_t* text, float scale, int32_t font, uint32_t state)
{
    no_bitmap();
    rl_draw_text_wide(drawer(), x, y, text, scale, x == float(DRAW_CENTRED_X), font, &state);
}

void draw_begin_triangles(uint32_t state)
{
    rl_draw_begin_triangles(drawer(), &state);
}

void draw_begin_quads(uint32_t state)
{
    rl_draw_begin_quads(drawer(), &state);
}

uint8_t* draw_reserve_triangles(int32_t vertices)
{
    const int32_t whole = vertices / 3 * 3;
    return whole > 0 ? rl_primitive_renderer_reserve(whole) : nullptr;
}

uint8_t* draw_reserve_vertices(int32_t vertices)
{
    return rl_primitive_renderer_reserve(vertices);
}

void draw_end_batch()
{
    rl_draw_end_batch(drawer());
}

bool game_dynamic_buffers_create()
{
    dynamic_buffers& b = buffers();
    return rl_vertex_buffer_create(&b.gpu_vertices, GAME_DYNAMIC_VERTEX_BYTES, nullptr, true) &&
           rl_index_buffer_create(&b.gpu_indices, GAME_DYNAMIC_INDICES, 0, nullptr, true);
}

void game_dynamic_buffers_release()
{
    dynamic_buffers& b = buffers();
    if (b.gpu_vertices.buffer != nullptr) {
        b.gpu_vertices.buffer->Release();
    }
    rl_vertex_buffer_clear(&b.gpu_vertices);
    rl_index_buffer_release(&b.gpu_indices);
}

bool game_dynamic_buffers_exist()
{
    return buffers().gpu_vertices.buffer != nullptr && buffers().gpu_indices.buffer != nullptr;
}

void* game_vertex_alloc(uint32_t bytes, uint32_t* offset)
{
    dynamic_buffers& b = buffers();
    const uint64_t at = take_range(b.vertex_cursor, bytes, GAME_DYNAMIC_VERTEX_BYTES);
    if (at == GAME_DYNAMIC_VERTEX_BYTES) {
        return nullptr;
    }
    *offset = uint32_t(at);
    return b.vertices.get() + at;
}

uint16_t* game_index_alloc(uint32_t count, uint32_t* offset)
{
    dynamic_buffers& b = buffers();
    const uint64_t at = take_range(b.index_cursor, count, GAME_DYNAMIC_INDICES);
    if (at == GAME_DYNAMIC_INDICES) {
        return nullptr;
    }
    *offset = uint32_t(at);
    return b.indices.get() + at;
}

void game_vertex_unmap() {}

void game_index_unmap() {}

void game_dynamic_buffers_upload()
{
    dynamic_buffers& b = buffers();
    if (b.uploaded) {
        return;
    }
    b.uploaded = true;
    const uint64_t vertex_bytes = std::min<uint64_t>(b.vertex_cursor.load(), GAME_DYNAMIC_VERTEX_BYTES);
    const uint64_t index_count = std::min<uint64_t>(b.index_cursor.load(), GAME_DYNAMIC_INDICES);
    if (vertex_bytes > 0 && b.gpu_vertices.buffer != nullptr) {
        if (void* const to = rl_vertex_buffer_map(&b.gpu_vertices, 0, vertex_bytes, true)) {
            std::memcpy(to, b.vertices.get(), vertex_bytes);
            rl_vertex_buffer_unmap(&b.gpu_vertices);
        }
    }
    if (index_count > 0 && b.gpu_indices.buffer != nullptr) {
        if (void* const to = rl_index_buffer_map(&b.gpu_indices, 0, true)) {
            std::memcpy(to, b.indices.get(), index_count * sizeof(uint16_t));
            rl_index_buffer_unmap(&b.gpu_indices);
        }
    }
}

void game_dynamic_draw(int32_t kind, int32_t vertex_format, uint32_t stride, uint32_t vertex_offset,
                       uint32_t first_index, uint32_t index_count)
{
    game_dynamic_buffers_upload();
    dynamic_buffers& b = buffers();
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr) {
        return;
    }
    rl_set_vertex_format(rl_vertex_format_library::instance(), vertex_format);
    rl_state_manager_set_vertex_stream(manager, 0, {b.gpu_vertices.buffer, vertex_offset, stride});
    rl_state_manager_set_index_buffer(manager, {b.gpu_indices.buffer, 0, gpu::DXGI_FORMAT_R16_UINT});
    if (kind == 0 || kind == 1) {
        rl_draw_indexed(
            kind == 0 ? gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST : gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP,
            index_count, first_index, 0);
    }
}

void game_dynamic_buffers_reset()
{
    dynamic_buffers& b = buffers();
    b.vertex_cursor.store(0, std::memory_order_relaxed);
    b.index_cursor.store(0, std::memory_order_relaxed);
    b.uploaded = false;
}

uint64_t game_vertex_used()
{
    return buffers().vertex_cursor.load(std::memory_order_relaxed);
}

uint64_t game_index_used()
{
    return buffers().index_cursor.load(std::memory_order_relaxed);
}

void console_draw_rect_callback(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t rgba[4])
{
    if (rgba[3] == 0) {
        return;
    }
    draw_set_primitive_state(CONSOLE_DRAW_STATE);
    draw_set_color(rgba);
    draw_rect(x, y, width, height, CONSOLE_DRAW_STATE);
}

void console_draw_text_callback(const char* text, int32_t x, int32_t y, int32_t font, int32_t* width, int32_t* height,
                                const uint8_t rgba[4])
{
    font_get_string_size(width, height, text, -1, font, false);
    if (rgba[3] == 0) {
        return;
    }
    draw_set_color(rgba);
    draw_string(x, y, text, font, CONSOLE_DRAW_STATE);
}

void game_draw_frame() {}
