#include "game/gameplay/horde_mode/horde_startup.h"

void horde_mode_load() {}
