#include "game/stats/stats_startup.h"

void stats_load() {}
