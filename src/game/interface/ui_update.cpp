#include "game/interface/ui_update.h"

void video_update_paused() {}

void video_update() {}

void ui_update_frame() {}

void ui_frame() {}

void localization_pass() {}

void city_load_screen_close() {}

void ui_function_call_int(const char* /*name*/, int32_t /*value*/) {}
bool ui_screen_is_up()
{
    return false;
}
