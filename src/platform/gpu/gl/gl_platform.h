// What the OpenGL backend needs of a platform: the context, made current on
// one thread at a time, and the windows and displays it presents to.
#pragma once

#include <string>
#include <vector>

#include "platform/gpu/gpu.h"

namespace gpu {

struct GlOutputInfo {
    std::string name;
    Rect desktop;
    Rect monitor;
    std::vector<ModeDesc> modes;
};

class GlPlatform : public Platform {
public:
    HRESULT CreateFactory(Factory** out) override;

    // Creates the context (OpenGL 4.5 core, robust when offered) and makes it
    // current on the calling thread. False when that is not possible.
    virtual bool create_context() = 0;
    // Destroys the context; it must not be current on another thread.
    virtual void destroy_context() = 0;
    // Makes the context current on the calling thread / on no thread.
    virtual bool make_current() = 0;
    virtual void release_current() = 0;

    virtual std::vector<GlOutputInfo> outputs() = 0;
    // Shows the default framebuffer of `window` (null: headless, nothing to show).
    virtual void swap(HWND window, uint32_t interval) = 0;
    // Switches `window` to exclusive full screen on output `output` or back to
    // a window; headless platforms have nothing to switch.
    virtual bool set_fullscreen(HWND, bool, uint32_t) { return true; }
    virtual bool is_fullscreen(HWND) { return false; }

    // Set by the backend: GL_RENDERER once a context was made (the adapter's
    // description), and whether a device (the one GL context) is alive.
    std::string renderer;
    bool device_alive = false;
};

}  // namespace gpu
