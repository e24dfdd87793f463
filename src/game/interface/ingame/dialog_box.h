// Dialog boxes: the game's modal message and choice boxes. For now a box
// only writes its title and text to the error stream: an OK box closes at
// once with its option (result 0); a message box stays open until it is
// closed, which reports -1. Main thread only.
#pragma once

#include <cstdint>

constexpr uint32_t DIALOG_BOX_COUNT = 4;
constexpr int32_t DIALOG_KIND_MESSAGE = 3;
constexpr int32_t DIALOG_RESULT_CLOSED = -1;

struct dialog_box;
using dialog_result_callback = void (*)(dialog_box* box, int32_t result);

/// One box; DIALOG_BOX_COUNT exist.
struct dialog_box {
    uint32_t handle = 0;         // 0 when free
    int32_t kind = -1;           // -1 when free
    int32_t min_display_ms = 0;  // minimum display time; 0 means 3,000
    bool reported = false;
    dialog_result_callback result_callback = nullptr;
    char title[256] = {};
    char text[256] = {};
};

// A box with the text and one option (default "OK"); it closes with that
// option at once. Null when no box is free.
dialog_box* dialog_box_create_ok(const char* title, const char* text, int32_t kind = 2,
                                 dialog_result_callback callback = nullptr, const char* option_text = nullptr);
// A message box (kind 3), with a cancel hint when `with_cancel`; it stays
// open until dialog_box_close. Null when no box is free.
dialog_box* dialog_box_create_message(const char* title, const char* text, dialog_result_callback callback,
                                      const char* cancel_text, bool with_cancel);
// A box with two options (first and second option texts; defaults "YES"
// and "NO"); it stays open until answered or closed. The callback gets 0
// for the first option, 1 for the second, -1 when closed. Null when no box
// is free.
dialog_box* dialog_box_create_yes_no(const char* title, const char* text, dialog_result_callback callback,
                                     int32_t option_count, const char* first_option, const char* second_option);
// The player chose an option of an open box: its callback gets the option
// and the box closes.
void dialog_box_answer(dialog_box* box, int32_t option);
// The open box with that handle, or null (stale handles included).
dialog_box* dialog_box_from_handle(uint32_t handle);
// Closes the box, reporting -1 to its callback (once).
void dialog_box_close(dialog_box* box, bool ignore_min_time);

// Whether an open box asks the cameras to keep moving while it pauses the
// game. For now no box asks it unless a test says so.
bool dialog_keeps_camera();
void dialog_keeps_camera_set(bool keep);

// Steps the open boxes once a main-loop pass (their minimum display time and
// late closes). For now a box closes when asked, so there is nothing to step.
void dialog_update();
