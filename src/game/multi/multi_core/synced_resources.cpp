#include "game/multi/multi_core/synced_resources.h"

void synced_resources_level_start() {}

void synced_resources_level_end() {}
