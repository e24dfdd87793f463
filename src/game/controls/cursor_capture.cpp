#include "game/controls/cursor_capture.h"

#include "platform/window/window.h"

namespace {

bool g_cursor_captured = false;

}  // namespace

void controls_release_cursor()
{
    // The pointer is never confined to a rectangle on this platform, so
    // giving back the capture is all there is to release.
    os_mouse_set_capture(false);
    g_cursor_captured = false;
}

bool controls_cursor_captured()
{
    return g_cursor_captured;
}

void controls_capture_cursor()
{
    g_cursor_captured = os_mouse_set_capture(true);
}
