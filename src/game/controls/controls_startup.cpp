#include "game/controls/controls_startup.h"

void controls_init() {}

void controls_reset() {}

void controls_timer_reset() {}
