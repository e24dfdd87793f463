// The main window, its message pump and the desktop settings held while it is
// active.
#include <signal.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/os/os.h"
#include "platform/window/window_internal.h"

namespace {

constexpr int k_max_listeners = 32;
constexpr int k_max_hooks = 8;
constexpr int k_max_name = 127;
constexpr int32_t k_key_f4 = 62;

struct window_state {
    SDL_Window* window = nullptr;
    std::u16string class_name = u"DEFAULT_APP_CLASS";
    std::u16string mutex_name;
    std::u16string title;
    uint16_t icon_id = 101;
    bool hide_cursor = false;
    bool cursor_shown = true;
    bool active = false;
    bool quit_requested = false;
    SDL_Cursor* custom_cursor = nullptr;
    os_window_listener listeners[k_max_listeners] = {};
    int listener_count = 0;
    os_keyboard_hook hooks[k_max_hooks] = {};
    int hook_count = 0;
    int32_t last_key_down = 0;  // text arrives after its key: it is paired with this
    // Sticky keys: nothing to read or write on this platform, but the state
    // machine is kept so that callers see the same behaviour.
    bool sticky_set_up = false;
    bool sticky_changed = false;
    // Screen saver.
    bool saver_configured = false;
    bool saver_set_up = false;
    bool saver_suppressed = false;
    bool exit_hook_added = false;
    int32_t raise_requests = 0;
};

window_state g_win;

// Set by SIGTERM and SIGINT: the one thing their handler does.
std::atomic<bool> g_close_signal{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler's store must be lock-free");

std::string to_utf8(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string copy_name(const char16_t* s)
{
    std::u16string out;
    for (int i = 0; s != nullptr && s[i] != 0 && i < k_max_name; ++i) {
        out += s[i];
    }
    return out;
}

// ---- settings held while active ----

void update_sticky_keys()
{
    if (!g_win.sticky_set_up) {
        return;
    }
    if (!g_win.quit_requested && g_win.active) {
        // The game's settings: the saved ones without the shortcut flags.
        g_win.sticky_changed = true;
    } else if (g_win.sticky_changed) {
        g_win.sticky_changed = false;  // the saved settings are back
    }
}

void saver_suppress()
{
    if (g_win.saver_configured) {
        SDL_DisableScreenSaver();
    }
    g_win.saver_suppressed = true;
}

void saver_restore()
{
    if (g_win.saver_configured) {
        SDL_EnableScreenSaver();
    }
    g_win.saver_suppressed = false;
}

void update_screensaver()
{
    if (!g_win.saver_set_up) {
        return;
    }
    if (!g_win.quit_requested && g_win.active) {
        saver_suppress();
    } else {
        saver_restore();
    }
}

void apply_cursor_visibility()
{
    if (g_win.active && g_win.window != nullptr) {
        SDL_ShowCursor(g_win.cursor_shown ? SDL_ENABLE : SDL_DISABLE);
    }
}

void on_close_signal(int)
{
    g_close_signal.store(true, std::memory_order_relaxed);
}

// The desktop is left as it was found however the process ends through
// os_exit (a close during the boot ends it at once).
void restore_desktop_at_exit(uint32_t)
{
    os_restore_screensaver();
    os_restore_sticky_keys();
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return;
    }
    if (g_win.custom_cursor != nullptr) {
        SDL_SetCursor(SDL_GetDefaultCursor());
    }
    if (g_win.window != nullptr) {
        SDL_SetWindowMouseGrab(g_win.window, SDL_FALSE);
        SDL_ShowCursor(SDL_ENABLE);
    }
}

void add_restore_hook()
{
    if (!g_win.exit_hook_added) {
        g_win.exit_hook_added = os_register_exit_hook(&restore_desktop_at_exit);
    }
}

void request_quit()
{
    g_win.quit_requested = true;
    update_sticky_keys();
    update_screensaver();
}

// ---- event translation ----

int32_t mouse_button_index(uint8_t sdl_button)
{
    switch (sdl_button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_MIDDLE:
            return 1;
        case SDL_BUTTON_RIGHT:
            return 2;
        case SDL_BUTTON_X1:
            return 3;
        case SDL_BUTTON_X2:
            return 4;
        default:
            return -1;
    }
}

// Decodes one UTF-8 sequence at s; returns its length (1 for a bad byte,
// which decodes to U+FFFD).
int decode_utf8(const unsigned char* s, uint32_t* cp)
{
    if (s[0] < 0x80) {
        *cp = s[0];
        return 1;
    }
    int len = 0;
    uint32_t c = 0;
    if ((s[0] & 0xE0) == 0xC0) {
        len = 2, c = s[0] & 0x1F;
    } else if ((s[0] & 0xF0) == 0xE0) {
        len = 3, c = s[0] & 0x0F;
    } else if ((s[0] & 0xF8) == 0xF0) {
        len = 4, c = s[0] & 0x07;
    } else {
        *cp = 0xFFFD;
        return 1;
    }
    for (int i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            *cp = 0xFFFD;
            return 1;
        }
        c = (c << 6) | (s[i] & 0x3F);
    }
    *cp = c > 0x10FFFF ? 0xFFFD : c;
    return len;
}

// Runs one message through the hooks (keys only), the listeners and the
// window's own handling.
void dispatch(const os_message& m)
{
    if (m.kind == os_message_kind::key_down || m.kind == os_message_kind::key_up) {
        for (int i = 0; i < g_win.hook_count; ++i) {
            if (g_win.hooks[i](m) != 0) {
                return;
            }
        }
    }
    for (int i = 0; i < g_win.listener_count; ++i) {
        g_win.listeners[i](m);
    }
    switch (m.kind) {
        case os_message_kind::close:
            request_quit();
            break;
        case os_message_kind::activate:
            g_win.active = m.active;
            update_sticky_keys();
            update_screensaver();
            apply_cursor_visibility();
            break;
        case os_message_kind::key_down:
            if (g_win.active && m.key_code == k_key_f4 && m.alt_down) {
                request_quit();
            }
            break;
        default:
            break;
    }
}

// A minimised window has no client height; otherwise the window's, unless
// the event carries its own (an injected one: -1 for none).
int32_t size_message_height(int32_t carried, os_size_kind kind)
{
    if (carried != 0) {
        return carried > 0 ? carried : 0;
    }
    int w = 0;
    int h = 0;
    if (kind != os_size_kind::minimized && g_win.window != nullptr) {
        SDL_GetWindowSize(g_win.window, &w, &h);
    }
    return h;
}

void translate(const SDL_Event& e)
{
    os_message m{};
    switch (e.type) {
        case SDL_QUIT:
            m.kind = os_message_kind::close;
            dispatch(m);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                m.kind = os_message_kind::close;
                dispatch(m);
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                m.kind = os_message_kind::activate;
                m.active = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                dispatch(m);
            } else if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_MAXIMIZED ||
                       e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                m.kind = os_message_kind::size;
                m.size_kind = e.window.event == SDL_WINDOWEVENT_MINIMIZED   ? os_size_kind::minimized
                              : e.window.event == SDL_WINDOWEVENT_MAXIMIZED ? os_size_kind::maximized
                                                                            : os_size_kind::restored;
                m.client_height = size_message_height(e.window.data1, m.size_kind);
                dispatch(m);
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            m.kind = e.type == SDL_KEYDOWN ? os_message_kind::key_down : os_message_kind::key_up;
            m.key_code = os_key_code_from_usage(static_cast<uint32_t>(e.key.keysym.scancode));
            m.repeat = e.key.repeat != 0;
            m.alt_down = (e.key.keysym.mod & KMOD_ALT) != 0;
            if (m.key_code == 0) {
                break;
            }
            if (e.type == SDL_KEYDOWN) {
                g_win.last_key_down = m.key_code;
            }
            dispatch(m);
            break;
        case SDL_TEXTINPUT: {
            const auto* s = reinterpret_cast<const unsigned char*>(e.text.text);
            m.kind = os_message_kind::character;
            m.key_code = g_win.last_key_down;
            for (size_t i = 0; i < sizeof(e.text.text) && s[i] != 0;) {
                uint32_t cp = 0;
                i += static_cast<size_t>(decode_utf8(s + i, &cp));
                if (cp >= 0x10000) {
                    cp -= 0x10000;
                    m.character = static_cast<uint16_t>(0xD800 + (cp >> 10));
                    dispatch(m);
                    m.character = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
                } else {
                    m.character = static_cast<uint16_t>(cp);
                }
                dispatch(m);
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            m.kind =
                e.type == SDL_MOUSEBUTTONDOWN ? os_message_kind::mouse_button_down : os_message_kind::mouse_button_up;
            m.button = mouse_button_index(e.button.button);
            if (m.button >= 0) {
                dispatch(m);
            }
            break;
        case SDL_MOUSEMOTION:
            // SDL reports no relative movement for the motion a warp causes.
            m.kind = os_message_kind::mouse_motion;
            m.dx = e.motion.xrel;
            m.dy = e.motion.yrel;
            if (m.dx != 0 || m.dy != 0) {
                dispatch(m);
            }
            break;
        case SDL_MOUSEWHEEL: {
            m.kind = os_message_kind::mouse_wheel;
            const float notches = e.wheel.preciseY != 0.0f ? e.wheel.preciseY : static_cast<float>(e.wheel.y);
            m.wheel = static_cast<int32_t>(std::lround(notches * 120.0f));
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                m.wheel = -m.wheel;
            }
            if (m.wheel != 0) {
                dispatch(m);
            }
            break;
        }
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
            m.kind = os_message_kind::device_change;
            dispatch(m);
            break;
        default:
            break;
    }
}

}  // namespace

// ---- SDL start ----

// SDL's own signal handlers stay off: the layer's turn an interrupt or a
// termination into the close message, so the program leaves through its
// normal quit path.
bool window_sdl_init(uint32_t flags)
{
    static bool hints_set = false;
    if (!hints_set) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        os_catch_close_signals();
        // The screen saver stays the user's until the window is active.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // Pads are read whether or not the window has the focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        hints_set = true;
    }
    if (SDL_WasInit(flags) == flags) {
        return true;
    }
    if (SDL_InitSubSystem(flags) == 0) {
        return true;
    }
    if ((flags & SDL_INIT_VIDEO) != 0 && SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        // No display to open: the off-screen driver keeps windows and events
        // working without one.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        return SDL_InitSubSystem(flags) == 0;
    }
    return false;
}

SDL_Window* window_sdl_main()
{
    return g_win.window;
}

// ---- set-up and creation ----

void os_window_setup(const char16_t* name, const char16_t* title, bool hide_cursor, bool allow_several)
{
    g_win.class_name = copy_name(name);
    g_win.mutex_name = g_win.class_name;
    g_win.title = copy_name(title);
    g_win.hide_cursor = hide_cursor;
    const std::string lock_name = to_utf8(g_win.mutex_name);
    if (!window_instance_lock(lock_name.c_str()) && !allow_several) {
        // The running copy brings its window to the front; this one ends
        // before any graphics exist.
        window_instance_raise_other(lock_name.c_str());
        os_exit(1);
    }
}

void os_set_icon_id(uint16_t id)
{
    g_win.icon_id = id;
}

uint32_t os_window_style(bool full_screen, bool borderless)
{
    if (full_screen) {
        return OS_STYLE_POPUP | OS_STYLE_VISIBLE;
    }
    if (borderless) {
        return OS_STYLE_POPUP | OS_STYLE_MINIMIZEBOX;
    }
    return OS_STYLE_CAPTION | OS_STYLE_SYSMENU | OS_STYLE_MINIMIZEBOX;
}

void os_window_place(int32_t area_x, int32_t area_y, int32_t area_w, int32_t area_h, int32_t outer_w, int32_t outer_h,
                     int32_t* x, int32_t* y)
{
    int32_t px = area_x + (area_w - outer_w) / 2;
    int32_t py = area_y + (area_h - outer_h) / 2;
    if (px + outer_w > area_x + area_w) {
        px = area_x + area_w - outer_w;
    }
    if (py < area_y) {
        py = area_y;
    }
    *x = px;
    *y = py;
}

bool os_create_window(int32_t width, int32_t height, bool full_screen, bool borderless, int32_t display)
{
    if (g_win.window != nullptr) {
        return true;
    }
    if (!window_sdl_init(SDL_INIT_VIDEO)) {
        os_error_box("os_create_window:SDL_InitSubSystem()", 0);
        return false;
    }
    if (!g_win.saver_set_up) {
        g_win.saver_configured = SDL_IsScreenSaverEnabled() == SDL_TRUE;
    }

    SDL_Rect area{0, 0, width, height};
    if (display >= 0) {
        SDL_GetDisplayUsableBounds(display < SDL_GetNumVideoDisplays() ? display : 0, &area);
    } else if (full_screen) {
        SDL_GetDisplayBounds(0, &area);
    } else {
        SDL_GetDisplayUsableBounds(0, &area);
    }

    uint32_t flags = SDL_WINDOW_HIDDEN;
    int32_t x = area.x;
    int32_t y = area.y;
    if (full_screen) {
        flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP;
    } else {
        if ((os_window_style(false, borderless) & OS_STYLE_POPUP) != 0) {
            flags |= SDL_WINDOW_BORDERLESS;
        }
        // The frame the desktop adds is only known once the window exists;
        // the client rectangle is placed, which is the whole window when
        // borderless.
        os_window_place(area.x, area.y, area.w, area.h, width, height, &x, &y);
    }

    const std::string title = to_utf8(g_win.title);
    // The renderer draws into this window with OpenGL; a display without it
    // still gets a window (for the CPU presenter).
    g_win.window = SDL_CreateWindow(title.c_str(), x, y, width, height, flags | SDL_WINDOW_OPENGL);
    if (g_win.window == nullptr) {
        g_win.window = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
    }
    if (g_win.window == nullptr) {
        os_error_box("os_create_window:SDL_CreateWindow()", 0);
        return false;
    }
    SDL_SetWindowMinimumSize(g_win.window, 854, 480);
    SDL_SetWindowMaximumSize(g_win.window, 16384, 16384);
    SDL_SetWindowMouseGrab(g_win.window, full_screen ? SDL_TRUE : SDL_FALSE);

    SDL_ShowWindow(g_win.window);
    SDL_RaiseWindow(g_win.window);
    if (g_win.hide_cursor) {
        g_win.cursor_shown = false;
        apply_cursor_visibility();
    }
    return true;
}

bool os_display_init()
{
    return window_sdl_init(SDL_INIT_VIDEO);
}

void os_window_thread_exit()
{
    SDL_TLSCleanup();
}

void os_destroy_window()
{
    if (g_win.custom_cursor != nullptr) {
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(g_win.custom_cursor);
        g_win.custom_cursor = nullptr;
    }
    if (g_win.window != nullptr) {
        SDL_DestroyWindow(g_win.window);
        g_win.window = nullptr;
    }
    g_win.active = false;
    g_win.quit_requested = false;
    g_close_signal.store(false, std::memory_order_relaxed);
}

void os_catch_close_signals()
{
    struct sigaction action {};
    action.sa_handler = &on_close_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int32_t os_window_raise_requests()
{
    return g_win.raise_requests;
}

void pump_messages()
{
    if (!window_sdl_init(SDL_INIT_EVENTS)) {
        return;
    }
    if (g_close_signal.exchange(false, std::memory_order_relaxed)) {
        os_message m{};
        m.kind = os_message_kind::close;
        dispatch(m);
    }
    for (int32_t i = window_instance_poll(); i > 0; --i) {
        ++g_win.raise_requests;
        std::fprintf(stderr, "instance: a second start asked for this window; brought to the front\n");
        if (g_win.window != nullptr) {
            SDL_RaiseWindow(g_win.window);
        }
    }
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        translate(e);
    }
}

// ---- queries ----

void* os_get_main_window()
{
    return g_win.window;
}

bool os_window_is_active()
{
    return g_win.active;
}

bool os_window_is_minimized()
{
    return g_win.window != nullptr && (SDL_GetWindowFlags(g_win.window) & SDL_WINDOW_MINIMIZED) != 0;
}

bool os_quit_requested()
{
    return g_win.quit_requested || g_close_signal.load(std::memory_order_relaxed);
}

bool os_window_client_size(int32_t* width, int32_t* height)
{
    if (g_win.window == nullptr) {
        return false;
    }
    SDL_GetWindowSize(g_win.window, width, height);
    return true;
}

bool os_client_to_screen(int32_t* out_x, int32_t* out_y, int32_t x, int32_t y)
{
    if (g_win.window == nullptr) {
        return false;
    }
    int wx = 0;
    int wy = 0;
    SDL_GetWindowPosition(g_win.window, &wx, &wy);
    *out_x = wx + x;
    *out_y = wy + y;
    return true;
}

bool os_primary_screen_size(int32_t* width, int32_t* height)
{
    SDL_Rect bounds{};
    if (!window_sdl_init(SDL_INIT_VIDEO) || SDL_GetDisplayBounds(0, &bounds) != 0) {
        return false;
    }
    *width = bounds.w;
    *height = bounds.h;
    return true;
}

void os_window_restore()
{
    if (g_win.window != nullptr) {
        SDL_RestoreWindow(g_win.window);
    }
}

void os_window_show()
{
    if (g_win.window != nullptr) {
        SDL_ShowWindow(g_win.window);
    }
}

void os_window_minimize()
{
    if (g_win.window != nullptr) {
        SDL_MinimizeWindow(g_win.window);
    }
}

bool os_window_is_hidden()
{
    return g_win.window != nullptr && (SDL_GetWindowFlags(g_win.window) & SDL_WINDOW_HIDDEN) != 0;
}

void os_window_center_on_display(int32_t display)
{
    if (g_win.window == nullptr) {
        return;
    }
    if (display < 0 || display >= SDL_GetNumVideoDisplays()) {
        display = 0;
    }
    SDL_Rect area{};
    if (SDL_GetDisplayBounds(display, &area) != 0) {
        return;
    }
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(g_win.window, &w, &h);
    int32_t x = area.x + (area.w - w) / 2;
    int32_t y = area.y + (area.h - h) / 2;
    x = x < area.x ? area.x : x;
    y = y < area.y ? area.y : y;
    SDL_SetWindowAlwaysOnTop(g_win.window, SDL_FALSE);
    SDL_SetWindowPosition(g_win.window, x, y);
}

void os_window_set_client_size(int32_t width, int32_t height)
{
    if (g_win.window != nullptr && width > 0 && height > 0) {
        SDL_SetWindowSize(g_win.window, width, height);
    }
}

bool os_add_window_listener(os_window_listener listener)
{
    if (listener == nullptr || g_win.listener_count == k_max_listeners) {
        return false;
    }
    g_win.listeners[g_win.listener_count++] = listener;
    return true;
}

bool os_add_keyboard_hook(os_keyboard_hook hook)
{
    if (hook == nullptr || g_win.hook_count == k_max_hooks) {
        return false;
    }
    g_win.hooks[g_win.hook_count++] = hook;
    return true;
}

int32_t os_window_listener_count()
{
    return g_win.listener_count;
}

int32_t os_keyboard_hook_count()
{
    return g_win.hook_count;
}

// ---- cursor ----

void os_cursor_show()
{
    g_win.cursor_shown = true;
    apply_cursor_visibility();
}

void os_cursor_hide()
{
    g_win.cursor_shown = false;
    apply_cursor_visibility();
}

void os_cursor_build(const uint32_t* pixels, int32_t row_length, int32_t image_height, int32_t x, int32_t y, int32_t w,
                     int32_t h, int32_t hot_x, int32_t hot_y, os_cursor_bits* out)
{
    std::memset(out, 0, sizeof(*out));
    for (int32_t row = 0; row < 32 && row < h; ++row) {
        for (int32_t col = 0; col < 32 && col < w; ++col) {
            const int32_t px = x + col;
            const int32_t py = y + row;
            // Pixels outside the image stay transparent.
            if (px < 0 || py < 0 || px >= row_length || py >= image_height) {
                continue;
            }
            const uint32_t p = pixels[static_cast<size_t>(py) * static_cast<size_t>(row_length) + px];
            if ((p >> 24) <= 126) {
                continue;
            }
            const bool white = ((p >> 16) & 0xFF) >= 128 && ((p >> 8) & 0xFF) >= 128 && (p & 0xFF) >= 128;
            const int bit = row * 32 + col;
            out->mask[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
            if (!white) {
                out->data[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
            }
        }
    }
    out->hot_x = hot_x < 0 ? w / 2 : hot_x;
    out->hot_y = hot_y < 0 ? h / 2 : hot_y;
    // The system takes no hot spot outside the 32 x 32 image.
    out->hot_x = out->hot_x > 31 ? 31 : out->hot_x;
    out->hot_y = out->hot_y > 31 ? 31 : out->hot_y;
}

void os_cursor_set_image(const uint32_t* pixels, int32_t row_length, int32_t image_height, int32_t x, int32_t y,
                         int32_t w, int32_t h, int32_t hot_x, int32_t hot_y)
{
    if (g_win.custom_cursor != nullptr) {
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(g_win.custom_cursor);
        g_win.custom_cursor = nullptr;
    }
    if (pixels == nullptr || !window_sdl_init(SDL_INIT_VIDEO)) {
        return;
    }
    os_cursor_bits bits;
    os_cursor_build(pixels, row_length, image_height, x, y, w, h, hot_x, hot_y, &bits);
    g_win.custom_cursor = SDL_CreateCursor(bits.data, bits.mask, 32, 32, bits.hot_x, bits.hot_y);
    os_cursor_restore();
}

void os_cursor_restore()
{
    if (g_win.custom_cursor != nullptr) {
        SDL_SetCursor(g_win.custom_cursor);
    }
}

// ---- settings ----

void os_disable_sticky_keys()
{
    if (g_win.sticky_set_up) {
        return;
    }
    g_win.sticky_set_up = true;
    add_restore_hook();
    update_sticky_keys();
}

void os_suppress_screensaver()
{
    if (g_win.saver_set_up) {
        return;
    }
    if (window_sdl_init(SDL_INIT_VIDEO)) {
        g_win.saver_configured = SDL_IsScreenSaverEnabled() == SDL_TRUE;
    }
    g_win.saver_set_up = true;
    add_restore_hook();
    saver_suppress();
}

void os_restore_screensaver()
{
    if (g_win.saver_suppressed) {
        saver_restore();
    }
}

void os_restore_sticky_keys()
{
    g_win.sticky_changed = false;
}

bool os_sticky_keys_applied()
{
    return g_win.sticky_changed;
}

bool os_screensaver_suppressed()
{
    return g_win.saver_suppressed;
}

// ---- errors and time ----

void os_error_text(char* out, size_t size, const char* what, int32_t code)
{
    if (out == nullptr || size == 0) {
        return;
    }
    char reason[256];
    if (code != 0) {
        std::snprintf(reason, sizeof(reason), "%s", std::strerror(code));
    } else {
        std::snprintf(reason, sizeof(reason), "%s", SDL_GetError());
    }
    std::snprintf(out, size, "%s failed with error %d: %s", what != nullptr ? what : "", code, reason);
}

void os_error_box(const char* what, int32_t code)
{
    char text[640];
    os_error_text(text, sizeof(text), what, code);
    std::fprintf(stderr, "%s\n", text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text, g_win.window);
}

namespace {

bool g_box_recording = false;
int32_t g_boxes_recorded = 0;
os_message_box_record g_last_box{};

}  // namespace

int32_t os_message_box(const char* title, const char* text, os_message_box_buttons buttons)
{
    title = title != nullptr ? title : "";
    text = text != nullptr ? text : "";
    if (g_box_recording) {
        std::snprintf(g_last_box.title, sizeof g_last_box.title, "%s", title);
        std::snprintf(g_last_box.text, sizeof g_last_box.text, "%s", text);
        g_last_box.buttons = buttons;
        ++g_boxes_recorded;
        return 0;
    }
    std::fprintf(stderr, "%s: %s\n", title, text);
    static const SDL_MessageBoxButtonData k_ok[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "OK"}};
    static const SDL_MessageBoxButtonData k_ok_cancel[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "OK"},
                                                           {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "Cancel"}};
    static const SDL_MessageBoxButtonData k_yes_no[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "Yes"},
                                                        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "No"}};
    static const SDL_MessageBoxButtonData k_yes_no_cancel[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "Yes"},
                                                               {0, 1, "No"},
                                                               {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "Cancel"}};
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_ERROR;
    box.window = g_win.window;
    box.title = title;
    box.message = text;
    switch (buttons) {
        case os_message_box_buttons::ok:
            box.numbuttons = 1, box.buttons = k_ok;
            break;
        case os_message_box_buttons::ok_cancel:
            box.numbuttons = 2, box.buttons = k_ok_cancel;
            break;
        case os_message_box_buttons::yes_no:
            box.numbuttons = 2, box.buttons = k_yes_no;
            break;
        case os_message_box_buttons::yes_no_cancel:
            box.numbuttons = 3, box.buttons = k_yes_no_cancel;
            break;
    }
    int chosen = -1;
    return SDL_ShowMessageBox(&box, &chosen) == 0 ? int32_t(chosen) : -1;
}

void os_message_box_record_start(bool on)
{
    g_box_recording = on;
    g_boxes_recorded = 0;
    g_last_box = {};
}

int32_t os_message_box_recorded(os_message_box_record* last)
{
    if (last != nullptr) {
        *last = g_last_box;
    }
    return g_boxes_recorded;
}

void os_time_string(char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::snprintf(buffer, size, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

// ---- mouse ----

bool os_mouse_client_position(int32_t* x, int32_t* y)
{
    if (g_win.window == nullptr) {
        return false;
    }
    int gx = 0;
    int gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    int wx = 0;
    int wy = 0;
    SDL_GetWindowPosition(g_win.window, &wx, &wy);
    *x = gx - wx;
    *y = gy - wy;
    return true;
}

void os_mouse_warp(int32_t x, int32_t y)
{
    if (g_win.window != nullptr) {
        SDL_WarpMouseInWindow(g_win.window, x, y);
    }
}

bool os_mouse_set_capture(bool on)
{
    return SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE) == 0;
}
