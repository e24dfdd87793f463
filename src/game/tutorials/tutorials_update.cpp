#include "game/tutorials/tutorials_update.h"

void tutorials_update() {}
