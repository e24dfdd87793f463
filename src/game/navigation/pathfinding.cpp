#include "game/navigation/pathfinding.h"

void pf_init() {}

void navigation_level_start() {}

void navigation_paths_level_start() {}

void pf_update() {}
