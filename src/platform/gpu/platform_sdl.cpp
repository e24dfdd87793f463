// The game's platform: an SDL2 window with an OpenGL 4.5 core context.
#include <SDL.h>

#include <algorithm>

#include "platform/gpu/gl/gl_platform.h"
#include "platform/gpu/gpu_gl.h"
#include "platform/window/window.h"

namespace gpu {

namespace {

class SdlPlatform final : public GlPlatform {
public:
    SdlPlatform(SDL_Window* window, bool owns_window) : window_(window), owns_window_(owns_window) {}
    // SDL's video stays initialised for the process (the application quits
    // SDL at exit): tearing it down here also terminates the GL display that
    // other platform objects of the process share.
    ~SdlPlatform() override
    {
        destroy_context();
        if (owns_window_) {
            SDL_DestroyWindow(window_);
        }
    }

    bool create_context() override
    {
        if (context_ != nullptr) {
            return make_current();
        }
        if (window_ == nullptr) {
            window_ = static_cast<SDL_Window*>(os_get_main_window());
            if (window_ == nullptr) {
                return false;
            }
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_LOSE_CONTEXT);
        context_ = SDL_GL_CreateContext(window_);
        if (context_ == nullptr) {
            // Without robustness: device loss is then never reported.
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
            context_ = SDL_GL_CreateContext(window_);
        }
        return context_ != nullptr && make_current();
    }

    void destroy_context() override
    {
        if (context_ == nullptr) {
            return;
        }
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
    }

    bool make_current() override { return context_ != nullptr && SDL_GL_MakeCurrent(window_, context_) == 0; }

    void release_current() override { SDL_GL_MakeCurrent(window_, nullptr); }

    bool uses_main_window() const override { return !owns_window_; }

    std::vector<GlOutputInfo> outputs() override
    {
        std::vector<GlOutputInfo> out;
        if (!os_display_init()) {
            return out;
        }
        const int displays = SDL_GetNumVideoDisplays();
        for (int d = 0; d < displays; ++d) {
            GlOutputInfo info;
            const char* name = SDL_GetDisplayName(d);
            info.name = name != nullptr ? name : "";
            SDL_Rect r{};
            SDL_GetDisplayBounds(d, &r);
            info.desktop = {r.x, r.y, r.x + r.w, r.y + r.h};
            info.monitor = info.desktop;
            const int modes = SDL_GetNumDisplayModes(d);
            for (int m = 0; m < modes; ++m) {
                SDL_DisplayMode mode{};
                if (SDL_GetDisplayMode(d, m, &mode) != 0 || SDL_BITSPERPIXEL(mode.format) < 24) {
                    continue;
                }
                const ModeDesc md = {static_cast<uint32_t>(std::max(mode.w, 0)),
                                     static_cast<uint32_t>(std::max(mode.h, 0)),
                                     {static_cast<uint32_t>(std::max(mode.refresh_rate, 0)), 1},
                                     0};
                const bool seen = std::any_of(info.modes.begin(), info.modes.end(), [&](const ModeDesc& o) {
                    return o.width == md.width && o.height == md.height &&
                           o.refresh_rate.numerator == md.refresh_rate.numerator;
                });
                if (!seen) {
                    info.modes.push_back(md);
                }
            }
            // A server without mode switching (a virtual framebuffer) lists
            // no usable mode: its desktop mode is the one it has.
            SDL_DisplayMode desktop{};
            if (info.modes.empty() && SDL_GetDesktopDisplayMode(d, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
                info.modes.push_back({static_cast<uint32_t>(desktop.w),
                                      static_cast<uint32_t>(desktop.h),
                                      {static_cast<uint32_t>(std::max(desktop.refresh_rate, 0)), 1},
                                      0});
            }
            out.push_back(std::move(info));
        }
        return out;
    }

    void swap(HWND window, uint32_t interval) override
    {
        auto* w = static_cast<SDL_Window*>(window);
        if (w == nullptr) {
            return;
        }
        if (!shown_) {
            SDL_ShowWindow(w);
            shown_ = true;
        }
        if (static_cast<int>(interval) != interval_) {
            // Some servers refuse a swap interval; presenting goes on anyway.
            SDL_GL_SetSwapInterval(static_cast<int>(interval));
            interval_ = static_cast<int>(interval);
        }
        SDL_GL_SwapWindow(w);
    }

    bool set_fullscreen(HWND window, bool fullscreen, uint32_t output) override
    {
        auto* w = static_cast<SDL_Window*>(window);
        if (w == nullptr) {
            return false;
        }
        if (fullscreen) {
            SDL_Rect r{};
            if (SDL_GetDisplayBounds(static_cast<int>(output), &r) == 0) {
                SDL_SetWindowPosition(w, r.x, r.y);
            }
        }
        return SDL_SetWindowFullscreen(w, fullscreen ? SDL_WINDOW_FULLSCREEN : 0) == 0;
    }

    bool is_fullscreen(HWND window) override
    {
        auto* w = static_cast<SDL_Window*>(window);
        return w != nullptr && (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
    }

    SDL_Window* window() const { return window_; }

private:
    SDL_Window* window_;  // the main window: null until the device is created
    bool owns_window_;    // false for the window layer's main window
    SDL_GLContext context_ = nullptr;
    int interval_ = -2;
    bool shown_ = false;
};

}  // namespace

std::unique_ptr<Platform> create_sdl_platform(const char* title, uint32_t width, uint32_t height)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return nullptr;
    }
    // The GL library (and the display under it) stays loaded for the process,
    // as SDL's video does: destroying the last GL window would unload it.
    static const bool gl_loaded = SDL_GL_LoadLibrary(nullptr) == 0;
    if (!gl_loaded) {
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window =
        SDL_CreateWindow(title != nullptr ? title : "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         static_cast<int>(width), static_cast<int>(height), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return std::make_unique<SdlPlatform>(window, true);
}

std::unique_ptr<Platform> create_window_platform()
{
    if (!os_display_init()) {
        return nullptr;
    }
    // The GL library stays loaded for the process, as in create_sdl_platform.
    static const bool gl_loaded = SDL_GL_LoadLibrary(nullptr) == 0;
    if (!gl_loaded) {
        return nullptr;
    }
    return std::make_unique<SdlPlatform>(static_cast<SDL_Window*>(os_get_main_window()), false);
}

HWND platform_window(Platform& platform)
{
    auto* sdl = dynamic_cast<SdlPlatform*>(&platform);
    return sdl != nullptr ? sdl->window() : nullptr;
}

}  // namespace gpu
