#include "game/interface/ingame/ingame_level.h"

void dialog_level_start() {}

void dialog_flags_level_start() {}

void dialog_ready_set() {}

void map_districts_load() {}

void hud_icons_level_start() {}

void dialog_close_all() {}

void gps_level_end() {}

void interface_mode_reset() {}
