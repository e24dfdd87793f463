#include "game/weapons/weapons_update.h"

void weapons_update() {}
