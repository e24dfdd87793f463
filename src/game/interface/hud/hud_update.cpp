#include "game/interface/hud/hud_update.h"

void gps_update() {}

void hud_messages_update() {}

void hud_frame() {}

void hud_reset() {}

void hud_hide() {}

void hud_death_screen_show() {}

void hud_map_open() {}

void hud_map_close() {}
