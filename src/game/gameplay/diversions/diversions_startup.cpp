#include "game/gameplay/diversions/diversions_startup.h"

void challenges_load() {}
