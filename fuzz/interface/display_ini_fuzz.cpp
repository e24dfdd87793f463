// Reads arbitrary bytes as a display.ini with an ordinary and an ultra-wide
// screen, then pushes what it read into the render settings.
#include <cstddef>
#include <cstdint>

#include "game/interface/display_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    display_ini_machine machine;
    machine.screen_width = size % 2 == 0 ? 1920 : 3840;
    machine.screen_height = 1080;
    display_settings settings;
    display_ini_parse(reinterpret_cast<const char*>(data), size, machine, &settings);
    display_settings_push(settings);
    return 0;
}
