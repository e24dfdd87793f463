#include "game/interface/ingame/dialog_box.h"

#include <cstdio>
#include <cstring>

#include "lib/jolib/util/debug/call_trace.h"

namespace {

bool g_dialog_keeps_camera = false;

dialog_box g_boxes[DIALOG_BOX_COUNT]{};
uint8_t g_serial = 0;

dialog_box* box_take(const char* title, const char* text, int32_t kind, dialog_result_callback callback)
{
    for (uint32_t index = 0; index < DIALOG_BOX_COUNT; ++index) {
        dialog_box& box = g_boxes[index];
        if (box.handle != 0) {
            continue;
        }
        // A handle names a box only while its serial matches, so a stale
        // handle never reaches the box's next user. Serial 0 with box 0 would
        // give handle 0, which means "free".
        g_serial = static_cast<uint8_t>(g_serial + 1);
        if (g_serial == 0 && index == 0) {
            g_serial = 1;
        }
        box.handle = (uint32_t{g_serial} << 16) | index;
        box.kind = kind;
        box.min_display_ms = 0;
        box.reported = false;
        box.result_callback = callback;
        std::snprintf(box.title, sizeof(box.title), "%s", title != nullptr ? title : "");
        std::snprintf(box.text, sizeof(box.text), "%s", text != nullptr ? text : "");
        std::fprintf(stderr, "dialog: %s: %s\n", box.title, box.text);
        return &box;
    }
    return nullptr;
}

void box_finish(dialog_box* box, int32_t result)
{
    if (!box->reported) {
        box->reported = true;
        if (box->result_callback != nullptr) {
            box->result_callback(box, result);
        }
    }
    box->handle = 0;
    box->kind = -1;
    box->result_callback = nullptr;
}

}  // namespace

dialog_box* dialog_box_create_ok(const char* title, const char* text, int32_t kind, dialog_result_callback callback,
                                 const char* option_text)
{
    dialog_box* const box = box_take(title, text, kind, callback);
    if (box != nullptr) {
        std::fprintf(stderr, "dialog: [%s]\n", option_text != nullptr ? option_text : "OK");
        box_finish(box, 0);
    }
    return box;
}

dialog_box* dialog_box_create_message(const char* title, const char* text, dialog_result_callback callback,
                                      const char* cancel_text, bool with_cancel)
{
    dialog_box* const box = box_take(title, text, DIALOG_KIND_MESSAGE, callback);
    if (box != nullptr && with_cancel) {
        std::fprintf(stderr, "dialog: ESC %s\n", cancel_text != nullptr ? cancel_text : "CONTROL_CANCEL");
    }
    return box;
}

dialog_box* dialog_box_create_yes_no(const char* title, const char* text, dialog_result_callback callback, int32_t,
                                     const char* first_option, const char* second_option)
{
    dialog_box* const box = box_take(title, text, DIALOG_KIND_MESSAGE, callback);
    if (box != nullptr) {
        std::fprintf(stderr, "dialog: [%s] [%s]\n", first_option != nullptr ? first_option : "YES",
                     second_option != nullptr ? second_option : "NO");
    }
    return box;
}

void dialog_box_answer(dialog_box* box, int32_t option)
{
    if (box != nullptr && box->handle != 0) {
        box_finish(box, option);
    }
}

dialog_box* dialog_box_from_handle(uint32_t handle)
{
    if (handle == 0) {
        return nullptr;
    }
    const uint32_t index = handle & 0xFFFF;
    if (index >= DIALOG_BOX_COUNT || g_boxes[index].handle != handle) {
        return nullptr;
    }
    return &g_boxes[index];
}

void dialog_box_close(dialog_box* box, bool)
{
    if (box == nullptr || box->handle == 0) {
        return;
    }
    box_finish(box, DIALOG_RESULT_CLOSED);
}

bool dialog_keeps_camera()
{
    call_trace_append("dialog_keeps_camera");
    return g_dialog_keeps_camera;
}

void dialog_keeps_camera_set(bool keep)
{
    g_dialog_keeps_camera = keep;
}

void dialog_update() {}
