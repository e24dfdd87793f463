#include "game/gameplay/activities/activities_level.h"

void activities_level_start() {}
