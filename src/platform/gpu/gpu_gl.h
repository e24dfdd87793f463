// Platforms of the OpenGL 4.5 backend. Each provides the one GL context the
// backend runs on; the device fails to create (E_FAIL) when the context is
// not OpenGL 4.5 core, or while another device of the platform is alive.
// A platform must outlive every object made through it.
#pragma once

#include <memory>

#include "platform/gpu/gpu.h"

namespace gpu {

// Headless: an EGL surfaceless context without any window or display server
// (Mesa's software renderer on machines without a GPU). It lists no outputs;
// a swap chain presents into its back buffer only. Null when EGL offers no
// surfaceless display.
std::unique_ptr<Platform> create_egl_platform();

// The game's platform: SDL2 with one window of the given size (hidden until
// the first Present) and the GL context on it. Outputs are SDL's displays;
// their modes are the 32-bit ones, without repeats of (width, height, Hz),
// largest first, refresh as Hz/1. Null when SDL has no video or no window.
std::unique_ptr<Platform> create_sdl_platform(const char* title, uint32_t width, uint32_t height);

// The game's platform on the window layer's main window, which the platform
// never destroys (it must outlive the platform). It can be made before the
// window exists: outputs are listed from then on, and the window is taken
// when the device is created (E_FAIL while there is still none). Null when
// the GL library cannot be loaded.
std::unique_ptr<Platform> create_window_platform();

// The window of an SDL platform (the swap chain's output window); null for
// other platforms, and for the window platform until its device exists.
HWND platform_window(Platform& platform);

}  // namespace gpu
