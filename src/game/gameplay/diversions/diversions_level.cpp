#include "game/gameplay/diversions/diversions_level.h"

void diversions_level_start() {}
