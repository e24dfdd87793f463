#include "game/interface/player_customize/customization_update.h"

void customization_update() {}

void customization_frame() {}

void store_frame() {}

bool customization_join_pending()
{
    return false;
}

void customization_join_mark() {}
