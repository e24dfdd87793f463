#include "game/stats/stats_level.h"

void stats_level_start() {}

void stats_defaults_level_start() {}

void stats_level_end() {}
