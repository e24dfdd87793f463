#include "game/interface/hud/hud_startup.h"

void interface_effects_load() {}

void hud_tables_load() {}
