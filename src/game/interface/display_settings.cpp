#include "game/interface/display_settings.h"

namespace {

uint8_t g_input_auto_detect = 1;

}  // namespace

uint8_t display_settings_input_auto_detect()
{
    return g_input_auto_detect;
}

void display_settings_set_input_auto_detect(uint8_t on)
{
    g_input_auto_detect = on != 0 ? 1 : 0;
}
