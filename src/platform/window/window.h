// The window layer: the program's single top-level window with its message
// pump, the keyboard, mouse and pad devices behind it, and the desktop
// settings the game changes while its window is active. SDL2 is used only in
// the files behind this header; callers see the platform-neutral message
// record below, translated once from each system event.
//
// Everything here runs on the main thread (the thread that created the
// window and pumps its messages) unless a line says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- messages ----

enum class os_message_kind : uint8_t {
    close,              // the user asked to close the window (or the session ends)
    activate,           // `active` says whether the window now has the focus
    key_down,           // key_code; repeat for auto-repeat; alt_down while an Alt is held
    key_up,             // key_code; alt_down while an Alt is held
    character,          // one UTF-16 unit of typed text, key_code of the last key down
    mouse_button_down,  // button 0 left, 1 middle, 2 right, 3 and 4 the extra buttons
    mouse_button_up,
    mouse_motion,   // dx, dy: relative movement in device units, warps excluded
    mouse_wheel,    // wheel: 120 units per notch, positive away from the user
    device_change,  // a pad was plugged in or removed
    size,           // size_kind, and the client height (client_height)
};

enum class os_size_kind : uint8_t { restored, maximized, minimized };

struct os_message {
    os_message_kind kind;
    bool active;
    bool repeat;
    bool alt_down;
    int32_t key_code;  // scan code of the PC set 1, + 128 for extended keys
    uint16_t character;
    int32_t button;
    int32_t dx;
    int32_t dy;
    int32_t wheel;
    os_size_kind size_kind;
    int32_t client_height;
};

/// Called for every message, in registration order, before the window's own
/// handling; at most 32.
using os_window_listener = void (*)(const os_message& message);
/// Called for key messages before the listeners; the first non-zero result
/// swallows the key (no listener and no window handling sees it). At most 8.
using os_keyboard_hook = int (*)(const os_message& message);

// ---- the window ----

/// Copies the name (instance lock and class; at most 127 units), the title
/// and the hide-cursor flag. Unless several instances are allowed, a second
/// running copy under the same name asks the first to bring its window to the
/// front and ends the process with status 1 through os_exit. The first hears
/// it on the socket file "skyline-<name>.sock" beside its lock file (in
/// $XDG_RUNTIME_DIR, else /tmp; mode 0600), takes only the message "raise"
/// and only from a process of its own user, and acts on it in pump_messages.
void os_window_setup(const char16_t* name, const char16_t* title, bool hide_cursor, bool allow_several);
/// The icon resource id for the next window creation (there are no icon
/// resources on this platform; the id is kept).
void os_set_icon_id(uint16_t id);
/// Creates and shows the main window with the given client size: full screen
/// at the top-left of the display area (always on top, cursor confined),
/// borderless, or with a caption. display: index of the monitor whose usable
/// area places the window (display 0 when the index is out of range), -1 for
/// none. False after the error box when the window cannot be created; true
/// without effect when one exists.
bool os_create_window(int32_t width, int32_t height, bool full_screen, bool borderless, int32_t display);
/// Opens the connection to the display (the off-screen driver stands in
/// when there is none), as os_create_window does first. False when neither
/// can be opened. The GPU layer lists the outputs through it before the
/// window exists.
bool os_display_init();
/// Destroys the main window and clears the quit request and the active flag
/// (tests and the program's exit; the game itself never reopens a window).
void os_destroy_window();
/// Handles every pending message, then returns. A pending close signal comes
/// first, as a close message; then the raise requests of second starts.
void pump_messages();
/// SIGTERM and SIGINT become the close request: their handler only stores a
/// flag (async-signal-safe), which os_quit_requested reads at once and the
/// next pump_messages turns into the close message. SDL's own signal
/// handlers are never installed. Call on the first line of main (the layer
/// also calls it when it starts SDL).
void os_catch_close_signals();
/// Raise requests of second starts taken so far (tests and diagnostics).
int32_t os_window_raise_requests();
/// A thread that used the window layer (a render thread with the window's
/// GL context) gives back what the layer kept for it, before it ends.
void os_window_thread_exit();

constexpr uint32_t OS_STYLE_POPUP = 0x1;
constexpr uint32_t OS_STYLE_VISIBLE = 0x2;
constexpr uint32_t OS_STYLE_MINIMIZEBOX = 0x4;
constexpr uint32_t OS_STYLE_CAPTION = 0x8;
constexpr uint32_t OS_STYLE_SYSMENU = 0x10;
/// Full screen: popup and visible; borderless: popup with a minimise box;
/// else caption, system menu and minimise box.
uint32_t os_window_style(bool full_screen, bool borderless);

/// Window position for an outer size inside an area: centred; pushed left to
/// end at the area's right edge; never above the area's top.
void os_window_place(int32_t area_x, int32_t area_y, int32_t area_w, int32_t area_h, int32_t outer_w, int32_t outer_h,
                     int32_t* x, int32_t* y);

/// The main window (the platform's window object, as the GPU layer takes it),
/// null until created.
void* os_get_main_window();
bool os_window_is_active();
bool os_window_is_minimized();
bool os_quit_requested();
/// Client size of the main window; false (outputs untouched) without one.
bool os_window_client_size(int32_t* width, int32_t* height);
/// Client point to screen coordinates; false without a window.
bool os_client_to_screen(int32_t* out_x, int32_t* out_y, int32_t x, int32_t y);

/// The primary screen's size in pixels; false (outputs untouched) when the
/// display cannot be opened.
bool os_primary_screen_size(int32_t* width, int32_t* height);
/// Restores a minimised or maximised window; shows a hidden one; minimises.
/// Nothing without a window.
void os_window_restore();
void os_window_show();
void os_window_minimize();
bool os_window_is_hidden();
/// Places the window centred on a display's bounds (display 0 when the
/// index is out of range); a position that would fall before the display's
/// edge is held at the edge.
void os_window_center_on_display(int32_t display);
/// Gives the window a new client size (nothing without a window).
void os_window_set_client_size(int32_t width, int32_t height);

/// False when the table is full.
bool os_add_window_listener(os_window_listener listener);
bool os_add_keyboard_hook(os_keyboard_hook hook);
/// How many are added (diagnostics and tests).
int32_t os_window_listener_count();
int32_t os_keyboard_hook_count();

// ---- cursor ----

void os_cursor_show();
void os_cursor_hide();
/// A 32 x 32 monochrome cursor from the w x h rectangle at (x, y) of a 32-bit
/// image (0xAARRGGBB, row_length pixels a row): alpha <= 126 is transparent,
/// else white when red, green and blue are all >= 128, else black. A negative
/// hot-spot coordinate becomes half the cursor width or height; one past the
/// cursor is held at its last pixel. Null pixels remove the custom cursor.
void os_cursor_set_image(const uint32_t* pixels, int32_t row_length, int32_t image_height, int32_t x, int32_t y,
                         int32_t w, int32_t h, int32_t hot_x, int32_t hot_y);
/// Sets the custom cursor again.
void os_cursor_restore();

/// The cursor image os_cursor_set_image makes: bit (row, col) of `data` and
/// `mask`, most significant bit first, four bytes a row. mask 0 transparent;
/// mask 1 with data 1 black, data 0 white.
struct os_cursor_bits {
    uint8_t data[128];
    uint8_t mask[128];
    int32_t hot_x;
    int32_t hot_y;
};
void os_cursor_build(const uint32_t* pixels, int32_t row_length, int32_t image_height, int32_t x, int32_t y, int32_t w,
                     int32_t h, int32_t hot_x, int32_t hot_y, os_cursor_bits* out);

// ---- desktop settings held while the window is active ----
// The sticky-keys shortcut and the execution state have no counterpart here:
// their state is kept as on other platforms with nothing behind it. The
// screen saver is switched off while the window is active. The first of the
// two calls adds an exit hook (os_register_exit_hook) that restores the
// screen saver, the sticky keys and the cursor when the process ends through
// os_exit.

void os_disable_sticky_keys();
void os_suppress_screensaver();
void os_restore_screensaver();
void os_restore_sticky_keys();
/// Whether the game's settings are in force now (for tests and diagnostics).
bool os_sticky_keys_applied();
bool os_screensaver_suppressed();

// ---- errors and time ----

/// Writes "<what> failed with error <code>: <system text>" into out (cut to
/// size); code 0 takes the text of the last failure of this layer.
void os_error_text(char* out, size_t size, const char* what, int32_t code);
/// Shows that text in a modal box titled "Error" (and on standard error).
void os_error_box(const char* what, int32_t code);
enum class os_message_box_buttons : uint8_t { ok, ok_cancel, yes_no, yes_no_cancel };
/// A modal box with a title, a text and a button set; the index of the
/// button chosen (0 first), or -1 when the box could not be shown. While
/// recording (tests), the box is recorded instead of shown and answers 0.
int32_t os_message_box(const char* title, const char* text, os_message_box_buttons buttons);
struct os_message_box_record {
    char title[128];
    char text[256];
    os_message_box_buttons buttons;
};
/// Starts recording (clearing the record) or stops it.
void os_message_box_record_start(bool on);
/// Boxes recorded since the start; the last one into `last` when given.
int32_t os_message_box_recorded(os_message_box_record* last);

/// Local time as "hh:mm:ss" (size at least 9).
void os_time_string(char* buffer, size_t size);

// ---- keyboard ----

/// The key code (PC set-1 scan code, + 128 for extended keys) of a key given
/// by its USB HID usage (the numbering the system reports keys in); 0 for keys
/// the set-1 table does not have.
int32_t os_key_code_from_usage(uint32_t usage);

// ---- mouse ----

/// Cursor position relative to the client area (may lie outside it), from the
/// desktop's pointer; false without a window.
bool os_mouse_client_position(int32_t* x, int32_t* y);
/// Moves the cursor to a client point; the motion this causes is not
/// reported as mouse movement.
void os_mouse_warp(int32_t x, int32_t y);
/// Keeps mouse events coming to the window while the cursor is outside it.
bool os_mouse_set_capture(bool on);

// ---- pads ----

struct os_pad;  // an opened device

struct os_pad_info {
    uint16_t vendor;
    uint16_t product;
    bool game_controller;  // the system knows its layout (read with os_pad_read_controller)
    bool rumble;           // it has motors
    uint32_t buttons;      // counts of the raw device
    uint32_t axes;
    uint32_t hats;
};

/// A known pad layout, in the controller numbering of the input code: buttons
/// 0-5 and 8-15 as 0 or 1 (6 and 7 unused), triggers 0..255, thumbs
/// -32768..32767 with y growing upward.
struct os_pad_controller_state {
    uint8_t buttons[16];
    uint8_t left_trigger;
    uint8_t right_trigger;
    int16_t thumb_lx;
    int16_t thumb_ly;
    int16_t thumb_rx;
    int16_t thumb_ry;
};

/// A device of unknown layout: buttons 0x80 when pressed, axes 0..65535 in
/// the device's own sense (y grows downward), the first hat in hundredths of
/// a degree clockwise from up, 0xFFFFFFFF when centred. At most 16 buttons and
/// 16 axes are taken, in the device's order.
struct os_pad_joystick_state {
    uint8_t buttons[16];
    uint32_t axes[16];
    uint32_t pov;
};

/// Starts the pad devices (false when the system has none to offer).
bool os_pads_init();
void os_pads_shutdown();
/// Attached devices now.
int32_t os_pad_device_count();
/// Opens device `index` (0 .. count - 1); null when it cannot be opened.
os_pad* os_pad_open(int32_t index, os_pad_info* info);
void os_pad_close(os_pad* pad);
/// The device is still plugged in.
bool os_pad_attached(os_pad* pad);
/// Refreshes the device states from the system (once per poll).
void os_pads_update();
bool os_pad_read_controller(os_pad* pad, os_pad_controller_state* state);
bool os_pad_read_joystick(os_pad* pad, os_pad_joystick_state* state);
/// Motor speeds 0..1 for duration_ms (the system ends a rumble by itself, so
/// callers reissue it while it lasts); 0 and 0 stop. False without motors.
bool os_pad_rumble(os_pad* pad, float low, float high, uint32_t duration_ms);

// ---- input injection ----
// Puts events into the system's queue as if a device had sent them, so that
// tests and scripted runs exercise the whole path without hardware. They are
// handled at the next pump_messages.

bool os_inject_key(uint32_t usage, bool down, bool repeat, bool alt);
bool os_inject_text(const char* utf8);
bool os_inject_mouse_button(int32_t button, bool down);
bool os_inject_mouse_motion(int32_t dx, int32_t dy);
/// notches may be fractional (precise wheels): 0.5 is 60 units.
bool os_inject_mouse_wheel(float notches);
bool os_inject_focus(bool gained);
/// A size message of that kind with the window's client height (the desktop
/// reports a window restored, maximised or minimised).
bool os_inject_size(os_size_kind kind, int32_t client_height);
bool os_inject_close();

/// A pad that exists only in software. Returns an id (>= 0) or -1.
struct os_virtual_pad_desc {
    bool game_controller;  // a pad with the standard layout
    uint16_t vendor;
    uint16_t product;
    uint32_t buttons;  // for other devices
    uint32_t axes;
    uint32_t hats;
};
int32_t os_virtual_pad_attach(const os_virtual_pad_desc& desc);
void os_virtual_pad_detach(int32_t id);
/// Standard layout: button in the controller numbering of
/// os_pad_controller_state; other devices: the raw button index.
void os_virtual_pad_set_button(int32_t id, int32_t button, bool down);
/// Raw axis value as the system reports it (-32768..32767). Standard layout:
/// 0 left x, 1 left y, 2 right x, 3 right y (y grows downward), 4 and 5 the
/// left and right triggers (0..32767).
void os_virtual_pad_set_axis(int32_t id, int32_t axis, int16_t value);
/// Hat bits: 1 up, 2 right, 4 down, 8 left.
void os_virtual_pad_set_hat(int32_t id, int32_t hat, uint8_t bits);
/// The last motor speeds asked of the pad (0..65535 each); false for no request.
bool os_virtual_pad_last_rumble(int32_t id, uint16_t* low, uint16_t* high);
