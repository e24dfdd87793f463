// A window with the free-flight camera over a reference grid, drawn by the
// renderer: the grid's lines and posts as 3D lines seen through the camera
// and a line of text in the default font (mono8 when the content check
// registered it). Keyboard (W A S D, Tab and Space up and down, Shift
// faster, Ctrl slower, keypad to turn, Q and E to roll), mouse (hold the
// right button to look around) and pad.
#pragma once

#include <cstdint>

struct display_settings;
namespace gpu {
class Platform;
}

struct free_camera_demo_options {
    int32_t max_frames = 0;                // 0: until the window is closed
    const char* content_folder = nullptr;  // holds shaders/; null: the working folder
    // Called after a frame is drawn and before it is presented, on the
    // thread that holds the renderer (tests read the frame back here).
    void (*after_draw)(void* context, int32_t frame) = nullptr;
    void* context = nullptr;
    // The display settings the window and the device are made with; null:
    // a 1280 x 720 window at exactly that size.
    const display_settings* display = nullptr;
    // The GPU platform to start on; null: the window platform.
    gpu::Platform* platform = nullptr;
};

/// The text line the view draws, and where (pixels from the top left).
extern const char* const free_camera_demo_text;
constexpr float FREE_CAMERA_DEMO_TEXT_X = 16.0f;
constexpr float FREE_CAMERA_DEMO_TEXT_Y = 16.0f;

/// Creates the graphics device (the window with it) from the display
/// settings and runs until the window is closed (status 0) or for at most
/// max_frames frames (status 0); each frame applies display-mode requests
/// (Alt+Enter toggles full screen), picks vsync, and draws the grid and,
/// through the game's draw API, a panel with the text, a filled rectangle and
/// the start-up bitmap "misc-static.tga" turning. When the device cannot be
/// created: the "Graphics Error" box, then status 0. The core library must have been started (jolib_init) with the
/// keyboard and mouse bits set. frames_run, when given, receives the count.
/// A second running copy ends the process with status 1 (single instance).
int free_camera_demo_run(const free_camera_demo_options& options, int32_t* frames_run = nullptr);
