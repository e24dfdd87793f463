// The title screen, game state 2. For now it has no menus: it shows a
// picture of its own (a background, a band and the game's name in the
// built-in font) until the game is left. Main thread.
#pragma once

#include <cstdint>

void title_state_register();
/// Draws the title screen's interface for the frame being built (after the
/// hand-over: recorded for the render thread's replay).
void title_render_ui();

void title_state_enter(int32_t previous_top);
void title_state_exit(int32_t below);
bool title_state_can_leave(int32_t below);
void title_state_update();
void title_state_frame();

// Where title_render_ui draws on a screen of that size (tests read these
// pixels back): the band's rectangle and the name's first glyph cell.
struct title_layout {
    int32_t band_x, band_y, band_width, band_height;
    int32_t text_x, text_y, text_width, text_height;
};
title_layout title_layout_for(int32_t screen_width, int32_t screen_height);
// The colours of the picture (red, green, blue).
inline constexpr uint8_t TITLE_BACKGROUND[3] = {16, 28, 52};
inline constexpr uint8_t TITLE_BAND[3] = {196, 150, 40};
inline constexpr uint8_t TITLE_TEXT[3] = {250, 250, 250};
