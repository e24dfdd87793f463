#include "game/tutorials/tutorials_level.h"

void tutorial_level_start() {}

void tutorial_level_end() {}
