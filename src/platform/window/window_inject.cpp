// Events put into the queue as if a device had sent them.
#include <cstring>

#include "platform/window/window_internal.h"

namespace {

uint32_t window_id()
{
    return window_sdl_main() != nullptr ? SDL_GetWindowID(window_sdl_main()) : 0;
}

bool push(SDL_Event* e)
{
    if (!window_sdl_init(SDL_INIT_EVENTS)) {
        return false;
    }
    return SDL_PushEvent(e) == 1;
}

}  // namespace

bool os_inject_key(uint32_t usage, bool down, bool repeat, bool alt)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window_id();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(usage);
    e.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
    return push(&e);
}

bool os_inject_text(const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window_id();
    const size_t n = std::strlen(utf8);
    if (n >= sizeof(e.text.text)) {
        return false;
    }
    std::memcpy(e.text.text, utf8, n + 1);
    return push(&e);
}

bool os_inject_mouse_button(int32_t button, bool down)
{
    static constexpr uint8_t k_buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT, SDL_BUTTON_X1,
                                            SDL_BUTTON_X2};
    if (button < 0 || button > 4) {
        return false;
    }
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window_id();
    e.button.button = k_buttons[button];
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    return push(&e);
}

bool os_inject_mouse_motion(int32_t dx, int32_t dy)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_id();
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return push(&e);
}

bool os_inject_mouse_wheel(float notches)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = window_id();
    e.wheel.y = static_cast<Sint32>(notches);
    e.wheel.preciseY = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return push(&e);
}

bool os_inject_focus(bool gained)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window_id();
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    return push(&e);
}

bool os_inject_close()
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window_id();
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    return push(&e);
}

bool os_inject_size(os_size_kind kind, int32_t client_height)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window_id();
    e.window.event = kind == os_size_kind::minimized   ? SDL_WINDOWEVENT_MINIMIZED
                     : kind == os_size_kind::maximized ? SDL_WINDOWEVENT_MAXIMIZED
                                                       : SDL_WINDOWEVENT_RESTORED;
    // The desktop's own events carry no size: the pump reads the window's.
    // An injected one carries the height it reports, and -1 for none.
    e.window.data1 = client_height > 0 ? client_height : -1;
    return push(&e);
}
