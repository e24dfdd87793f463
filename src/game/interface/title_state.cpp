#include "game/interface/title_state.h"

#include <cstring>

#include "game/gamewide/core_pools.h"
#include "game/gamewide/game_draw.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/graphics_device.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/font/font.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib_pc/rl_peg_texture.h"

namespace {

constexpr const char* k_title_name = "SKYLINE";
constexpr float k_title_text_scale = 4.0f;
constexpr int32_t k_title_glyph = 8;  // the built-in font's cell
// Primitive state words: plain fills, and text blended by its glyphs' alpha.
constexpr uint32_t k_title_plain_word = 0u;
constexpr uint32_t k_title_text_word = 5u;

// The name is drawn in the default font; before the interface's fonts load
// that is the built-in one, registered here. Its bitmap was loaded before
// the renderer ran: it gets its texture here, once.
void title_font_texture()
{
    if (font_get(FONT_DEFAULT) == nullptr) {
        if (mempool* const permanent = memory_permanent_pool()) {
            font_register("fonts/mono8", permanent, -1);
        }
    }
    const font* const f = font_get(FONT_DEFAULT);
    peg_entry* const entry = f != nullptr && f->bitmap_handle >= 0 ? bmpman_get_entry(f->bitmap_handle) : nullptr;
    if (entry != nullptr && rl_peg_texture_handle(entry) == RL_INVALID_TEXTURE) {
        rl_peg_texture_create(entry);
    }
}

}  // namespace

title_layout title_layout_for(int32_t screen_width, int32_t screen_height)
{
    title_layout l;
    l.band_width = screen_width * 3 / 4;
    l.band_height = screen_height / 5;
    l.band_x = (screen_width - l.band_width) / 2;
    l.band_y = (screen_height - l.band_height) / 2;
    const int32_t length = static_cast<int32_t>(std::strlen(k_title_name));
    l.text_width = static_cast<int32_t>(static_cast<float>(length * k_title_glyph) * k_title_text_scale);
    l.text_height = static_cast<int32_t>(static_cast<float>(k_title_glyph) * k_title_text_scale);
    l.text_x = (screen_width - l.text_width) / 2;
    l.text_y = (screen_height - l.text_height) / 2;
    return l;
}

void title_state_register()
{
    game_state_callbacks callbacks{};
    callbacks.enter = title_state_enter;
    callbacks.exit = title_state_exit;
    callbacks.can_leave = title_state_can_leave;
    callbacks.update = title_state_update;
    callbacks.frame = title_state_frame;
    game_state_register(GAME_STATE_TITLE, callbacks, false);
}

void title_state_enter(int32_t)
{
    title_font_texture();
}

// No menus yet: nothing to close, nothing keeps the state.
void title_state_exit(int32_t) {}

bool title_state_can_leave(int32_t)
{
    return true;
}

void title_state_update() {}

void title_state_frame() {}

void title_render_ui()
{
    const int32_t width = screen_get_width();
    const int32_t height = screen_get_height();
    const title_layout l = title_layout_for(width, height);
    draw_set_color_components(TITLE_BACKGROUND[0], TITLE_BACKGROUND[1], TITLE_BACKGROUND[2], 255);
    draw_rect(0, 0, width, height, k_title_plain_word);
    draw_set_color_components(TITLE_BAND[0], TITLE_BAND[1], TITLE_BAND[2], 255);
    draw_rect(l.band_x, l.band_y, l.band_width, l.band_height, k_title_plain_word);
    draw_set_color_components(TITLE_TEXT[0], TITLE_TEXT[1], TITLE_TEXT[2], 255);
    draw_string_scaled(l.text_x, l.text_y, k_title_name, k_title_text_scale, FONT_DEFAULT, k_title_text_word);
}
