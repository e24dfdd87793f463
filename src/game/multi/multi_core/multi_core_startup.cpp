#include "game/multi/multi_core/multi_core_startup.h"

void multi_late_init() {}
