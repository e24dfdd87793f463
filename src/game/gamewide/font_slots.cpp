#include "game/gamewide/font_slots.h"

#include <cstring>

#include "game/gamewide/game_draw.h"
#include "game/gamewide/named_pools.h"
#include "game/interface/localization/localization.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/font/font.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/render_lib/rl_draw.h"
#include "lib/render_lib/rl_primitive_renderer.h"

namespace {

constexpr int32_t k_language_jp = 3;
constexpr int32_t k_language_sk = 11;
constexpr int32_t k_language_ch = 13;
constexpr int32_t k_cache_vertices = FONT_TEXT_BATCH * 6;

struct font_slot {
    checksum_stri key;
    int32_t main_font;
    int32_t overlay_font;
};

struct slot_table {
    font_slot slots[FONT_SLOTS];
    int32_t count = 0;
};

slot_table g_slots;

// An Asian language's font file with the scales of its aliases.
struct asian_font_set {
    int32_t language;
    const char* file;
    float body_scale;
    float header_scale;
    float header_offset;
    float header_line_adjustment;
    float overlay_scale;
};
constexpr asian_font_set k_asian_sets[] = {
    {k_language_jp, "jap", 1.02f, 2.35f, -5.0f, -11.0f, 1.02f},
    {k_language_sk, "font_sk", 0.918f, 2.115f, -5.0f, -11.0f, 1.02f},
    {k_language_ch, "fnt_chinese", 1.2f, 1.85f, 0.0f, 0.0f, 0.9f},
};

void add_slot(const char* name, int32_t main_font, int32_t overlay_font)
{
    if (g_slots.count + 1 < FONT_SLOTS) {
        g_slots.slots[g_slots.count++] = {checksum_stri(name), main_font, overlay_font};
    }
}

// The one-entry cache of the last string drawn in one batch.
struct text_cache {
    float pen_x = 0.0f;
    float pen_y = 0.0f;
    char16_t text[FONT_TEXT_CACHE_CHARS] = {};
    int32_t length = 0;
    float rows[6] = {};
    int32_t font = 0;
    uint32_t state = 0;
    int8_t spacing = 0;
    int32_t vertex_count = 0;
    float xy[k_cache_vertices][2] = {};
    float uv[k_cache_vertices][2] = {};
    bool valid = false;
    bool last_hit = false;
};

text_cache g_cache;

bool same_text(const char16_t* a, const char16_t* b)
{
    for (int32_t i = 0; i < FONT_TEXT_CACHE_CHARS; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
        if (a[i] == 0) {
            return true;
        }
    }
    return true;  // equal over the cache's 128 characters
}

bool cache_hit(const char16_t* text, int32_t length, const float rows[6], int32_t font, uint32_t state, int8_t spacing)
{
    const text_cache& c = g_cache;
    if (!c.valid || c.length != length || c.font != font || c.spacing != spacing || c.state != state) {
        return false;
    }
    for (int32_t i = 0; i < 6; ++i) {
        if (c.rows[i] != rows[i]) {
            return false;
        }
    }
    return same_text(c.text, text);
}

void replay_cache(float pen_x, float pen_y, uint32_t state)
{
    const text_cache& c = g_cache;
    const uint32_t packed = draw_get_color_packed();
    rl_draw_begin_triangles(rl_draw::instance(), &state);
    if (uint8_t* const at = rl_primitive_renderer_reserve(c.vertex_count)) {
        const float dx = pen_x - c.pen_x;
        const float dy = pen_y - c.pen_y;
        for (int32_t i = 0; i < c.vertex_count; ++i) {
            draw_put_vertex_2d(at + i * RL_PRIMITIVE_VERTEX_2D, c.xy[i][0] + dx, c.xy[i][1] + dy, c.uv[i][0],
                               c.uv[i][1], packed);
        }
    }
    rl_primitive_renderer_end();
}

}  // namespace

bool font_slots_load()
{
    v_allocator* const pool = game_pool_find("font");
    if (pool == nullptr) {
        return false;
    }
    const int32_t language = localization_get_language();
    const asian_font_set* set = nullptr;
    for (const asian_font_set& s : k_asian_sets) {
        set = s.language == language ? &s : set;
    }
    int32_t body_a = -1;
    int32_t body_b = -1;
    int32_t header_a = -1;
    int32_t header_b = -1;
    int32_t overlay_a = -1;
    int32_t overlay_b = -1;
    bool ok = true;
    if (set != nullptr) {
        const int32_t base = font_register(set->file, pool, -1);
        ok = base >= 0;
        body_a = font_add_alias(base, set->body_scale, 0.0f, 0.0f);
        body_b = font_add_alias(base, set->body_scale, 0.0f, 0.0f);
        header_a = font_add_alias(base, set->header_scale, set->header_offset, set->header_line_adjustment);
        header_b = font_add_alias(base, set->header_scale, set->header_offset, set->header_line_adjustment);
        overlay_a = font_add_alias(base, set->overlay_scale, 0.0f, 0.0f);
        overlay_b = font_add_alias(base, set->overlay_scale, 0.0f, 0.0f);
    } else {
        body_a = body_b = overlay_a = overlay_b = font_register("font_body", pool, -1);
        header_a = header_b = font_register("font_header_pc", pool, -1);
        ok = body_a >= 0 && header_a >= 0;
    }
    const int32_t debug = font_register("ug-debug", pool, -1);
    ok = ok && debug >= 0;
    font_set_default(debug);

    add_slot("debug", debug, -1);
    add_slot("thin", body_a, -1);
    add_slot("thin_overlay", body_a, body_b);
    add_slot("header_n", header_a, -1);
    add_slot("header_n_overlay", header_a, header_b);
    add_slot("bodyital_overlay", overlay_a, overlay_b);

    // The fonts stay when the pool is later reset to its marks.
    pool->set_mark();
    if (v_allocator* const second = pool->second_pool()) {
        second->set_mark();
    }
    return ok;
}

void font_slots_clear()
{
    for (font_slot& s : g_slots.slots) {
        s = {checksum_stri(""), -1, -1};
    }
    g_slots.count = 0;
}

int32_t font_slot_count()
{
    return g_slots.count;
}

int32_t font_slot_find(const char* name)
{
    if (name == nullptr || name[0] == '\0') {
        return -1;
    }
    const checksum_stri key(name);
    for (int32_t i = 0; i < g_slots.count; ++i) {
        if (g_slots.slots[i].key == key) {
            return i;
        }
    }
    return -1;
}

int32_t font_slot_get_font(int32_t index)
{
    return index >= 0 && index < g_slots.count ? g_slots.slots[index].main_font : 0;
}

int32_t font_slot_get_overlay(int32_t index)
{
    return index >= 0 && index < g_slots.count ? g_slots.slots[index].overlay_font : -1;
}

void text_draw_transformed(float pen_x, float pen_y, const char16_t* text, int32_t length, const float row0[3],
                           const float row1[3], int32_t slot, uint32_t state, int8_t spacing)
{
    if (g_slots.count == 0) {
        return;
    }
    const font_slot& s = g_slots.slots[slot >= 0 && slot < g_slots.count ? slot : 0];
    if (s.overlay_font != -1) {
        text_draw_transformed_font(pen_x, pen_y, text, length, row0, row1, s.overlay_font, state, spacing);
    }
    if (s.main_font != -1 && s.main_font != s.overlay_font) {
        text_draw_transformed_font(pen_x, pen_y, text, length, row0, row1, s.main_font, state, spacing);
    }
}

void text_draw_transformed_font(float pen_x, float pen_y, const char16_t* text, int32_t length, const float row0[3],
                                const float row1[3], int32_t font_id, uint32_t state, int8_t spacing)
{
    g_cache.last_hit = false;
    const font* const f = font_get(font_id);
    if (text == nullptr || text[0] == 0 || length <= 0 || f == nullptr) {
        return;
    }
    draw_set_bitmap(f->bitmap_handle);
    const float rows[6] = {row0[0], row0[1], row0[2], row1[0], row1[1], row1[2]};
    if (cache_hit(text, length, rows, font_id, state, spacing)) {
        g_cache.last_hit = true;
        replay_cache(pen_x, pen_y, state);
        return;
    }

    const uint32_t packed = draw_get_color_packed();
    uint16_t tw = 0;
    uint16_t th = 0;
    bmpman_get_size(f->bitmap_handle, &tw, &th);
    const float texture_w = tw > 0 ? float(tw) : 1.0f;
    const float texture_h = th > 0 ? float(th) : 1.0f;
    const float u = font_get_scale(font_id);
    const float o = font_get_draw_offset(font_id);
    const float c = float(f->cell_height != 0 ? f->cell_height : f->line_height);
    // The rows applied to (u, 0) and (0, u), third values included.
    const float step_x[2] = {row0[0] * u + row0[2], row1[0] * u + row1[2]};
    const float step_y[2] = {row0[1] * u + row0[2], row1[1] * u + row1[2]};
    float px = pen_x + float(f->origin_x) * step_x[0] + (o + float(f->origin_y)) * step_y[0];
    float py = pen_y + float(f->origin_x) * step_x[1] + (o + float(f->origin_y)) * step_y[1];

    // The characters up to the length or the terminator.
    int32_t count = 0;
    while (count < length && text[count] != 0) {
        ++count;
    }
    const bool cacheable = count <= FONT_TEXT_BATCH;
    text_cache& cache = g_cache;
    int32_t cached = 0;
    rl_draw* const draw = rl_draw::instance();
    for (int32_t first = 0; first < count; first += FONT_TEXT_BATCH) {
        const int32_t n = length - first < FONT_TEXT_BATCH ? length - first : FONT_TEXT_BATCH;
        rl_draw_begin_triangles(draw, &state);
        uint8_t* const at = rl_primitive_renderer_reserve(n * 6);
        if (at == nullptr) {
            rl_primitive_renderer_end();
            return;
        }
        for (int32_t k = 0; k < n; ++k) {
            const int32_t i = first + k;
            float quad[6][4] = {};  // x, y, u, v of the six vertices
            for (auto& v : quad) {
                v[0] = px;
                v[1] = py;
            }
            const char16_t ch = i < count ? text[i] : 0;
            if (ch >= 32) {
                int32_t w = 0;
                int32_t a = 0;
                const char16_t next = i + 1 < count ? text[i + 1] : 0;
                const int32_t glyph = font_get_char_advance(ch, next, &w, &a, font_id);
                const float tx = glyph >= 0 ? float(f->x_positions[glyph]) : 0.0f;
                const float ty = glyph >= 0 ? float(f->y_positions[glyph]) : 0.0f;
                const float wt = u > 0.0f ? float(w) / u : 0.0f;
                const float tl[4] = {px, py, (tx + 0.5f) / texture_w, (ty + 0.5f) / texture_h};
                const float tr[4] = {px + wt * step_x[0], py + wt * step_x[1], (tx + wt) / texture_w, tl[3]};
                const float bl[4] = {px + c * step_y[0], py + c * step_y[1], tl[2], (ty + c) / texture_h};
                const float br[4] = {tr[0] + c * step_y[0], tr[1] + c * step_y[1], tr[2], bl[3]};
                const float* const order[6] = {tl, tr, bl, bl, tr, br};
                for (int32_t v = 0; v < 6; ++v) {
                    std::memcpy(quad[v], order[v], sizeof quad[v]);
                }
                const float advance = u > 0.0f ? float(a + spacing) / u : 0.0f;
                px += advance * step_x[0];
                py += advance * step_x[1];
            }
            for (int32_t v = 0; v < 6; ++v) {
                draw_put_vertex_2d(at + (k * 6 + v) * RL_PRIMITIVE_VERTEX_2D, quad[v][0], quad[v][1], quad[v][2],
                                   quad[v][3], packed);
                if (cacheable && cached < k_cache_vertices) {
                    cache.xy[cached][0] = quad[v][0];
                    cache.xy[cached][1] = quad[v][1];
                    cache.uv[cached][0] = quad[v][2];
                    cache.uv[cached][1] = quad[v][3];
                    ++cached;
                }
            }
        }
        if (cacheable) {
            cache.valid = true;
            cache.pen_x = pen_x;
            cache.pen_y = pen_y;
            std::memset(cache.text, 0, sizeof cache.text);
            std::memcpy(cache.text, text,
                        sizeof(char16_t) * size_t(count < FONT_TEXT_CACHE_CHARS ? count : FONT_TEXT_CACHE_CHARS));
            cache.length = length;
            std::memcpy(cache.rows, rows, sizeof rows);
            cache.font = font_id;
            cache.state = state;
            cache.spacing = spacing;
            cache.vertex_count = cached;
        }
        rl_primitive_renderer_end();
    }
}

void text_transform_cache_clear()
{
    g_cache.valid = false;
}

bool text_transform_cache_hit()
{
    return g_cache.last_hit;
}
