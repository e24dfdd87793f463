#include "game/interface/hud/hud_level.h"

void gps_level_start() {}

void minimap_level_start() {}

void hud_level_start() {}

void hud_level_end() {}

void hud_markers_level_end() {}

void minimap_level_end() {}
