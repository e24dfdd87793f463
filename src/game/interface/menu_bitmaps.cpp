#include "game/interface/menu_bitmaps.h"

void ui_menu_bitmaps_load() {}
