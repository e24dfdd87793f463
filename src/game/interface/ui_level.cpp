#include "game/interface/ui_level.h"

void ui_level_start() {}

void ui_overlay_level_start() {}

void ui_overlay_update() {}

void ui_level_end() {}
