#include "game/interface/interface_manager.h"

// No screens or overlay documents exist yet: nothing is ever shown.

void ui_close_all_screens() {}

void ui_request_overlay(int32_t) {}

int32_t ui_get_current_overlay()
{
    return -1;
}
