// The main initialisation: every engine service that must exist before the
// boot state runs, in one fixed order, with a quit check between the
// groups. Its outcome is read through game_quit_requested. Main thread, once
// a process.
#pragma once

#include <cstdint>

#include "game/level/memory_locks.h"
#include "lib/render_lib/rl_memory.h"

struct display_settings;

/// Runs the start-up steps; returns early at a quit check once a quit is
/// requested (a failed mount, a failed graphics device, a closed window).
void game_init();

/// The start-up display values, from which the window and the graphics
/// device are made: width and height from display.ini or the first
/// resolution option given ("-720p", "-1080p", "-640p", "-480p"; below 1:
/// not given), the full-screen flag (forced on by "-fullscreen"), the
/// display of display.ini, the aspect ratio and the wide-screen flag
/// ("-widescreen": 16:9 and set; "-480p" clears it).
struct game_startup_display {
    int32_t width = -1;
    int32_t height = -1;
    bool full_screen = false;
    int32_t display_index = 0;
    float aspect_ratio = 16.0f / 9.0f;
    bool wide_screen = true;
};
/// Applies the command line's resolution and aspect options to the values
/// of display.ini.
game_startup_display game_startup_display_from(const display_settings& settings);
/// The main window, made by the window layer from the start-up display
/// values: their size (1280 x 720 while none is given: the renderer then
/// chooses the mode, and the window takes the back buffer's size once the
/// device exists), full screen or with a caption, on their display. False
/// after the window layer's error box.
bool game_window_create(const game_startup_display& display);
/// The renderer's start-up block for the same values: the size (0 where
/// none is given, so that the renderer chooses the mode), full screen, the
/// display as the output and the aspect ratio. The window and the pools are
/// the caller's to add.
rl_init_settings game_device_settings(const game_startup_display& display);
/// The wide-screen flag the camera, HUD and water read.
bool game_wide_screen();

/// The "xml startup pool" made at start-up for the tables the boot parses;
/// the gameplay start-up releases it. Null when it could not be had.
pregame_pool* game_xml_startup_pool();
/// Once the start-up's tables are parsed: the "xml startup pool" is given
/// back, the parser takes its blocks from the "xml parse" pool again and the
/// table parser has no default allocator. Safe to call again.
void game_xml_startup_release();
