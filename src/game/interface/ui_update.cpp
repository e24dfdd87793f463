#include "game/interface/ui_update.h"

void video_update_paused() {}

void video_update() {}

void ui_frame() {}

void localization_pass() {}

void city_load_screen_close() {}

bool ui_screen_is_up()
{
    return false;
}
