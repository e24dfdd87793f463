#include "game/gameplay/horde_mode/horde_level.h"

void horde_level_end() {}
