#include "game/gameplay/diversions/diversions_update.h"

void diversion_hooks_update() {}

void diversion_system_update() {}

void diversions_post_update() {}

bool diversion_handles_death()
{
    return false;
}
