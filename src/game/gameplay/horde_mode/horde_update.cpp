#include "game/gameplay/horde_mode/horde_update.h"

void horde_mode_update() {}
