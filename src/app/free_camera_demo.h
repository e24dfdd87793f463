// A window with the free-flight camera over a reference grid, drawn by the
// renderer: the grid's lines and posts as 3D lines seen through the camera
// and a line of text in the default font (mono8 when the content check
// registered it). Keyboard (W A S D, Tab and Space up and down, Shift
// faster, Ctrl slower, keypad to turn, Q and E to roll), mouse (hold the
// right button to look around) and pad.
#pragma once

#include <cstdint>

struct free_camera_demo_options {
    int32_t max_frames = 0;                // 0: until the window is closed
    const char* content_folder = nullptr;  // holds shaders/; null: the working folder
    // Called after a frame is drawn and before it is presented, on the
    // thread that holds the renderer (tests read the frame back here).
    void (*after_draw)(void* context, int32_t frame) = nullptr;
    void* context = nullptr;
};

/// The text line the view draws, and where (pixels from the top left).
extern const char* const free_camera_demo_text;
constexpr float FREE_CAMERA_DEMO_TEXT_X = 16.0f;
constexpr float FREE_CAMERA_DEMO_TEXT_Y = 16.0f;

/// Starts the renderer on the window platform with the window's size and
/// runs until the window is closed (status 0) or for at most max_frames
/// frames (status 0). Status 1 when the window or the renderer cannot be
/// started. The core library must have been started (jolib_init) with the
/// keyboard and mouse bits set. frames_run, when given, receives the count.
/// A second running copy ends the process with status 1 (single instance).
int free_camera_demo_run(const free_camera_demo_options& options, int32_t* frames_run = nullptr);
