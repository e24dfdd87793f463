#include "game/interface/player_customize/customization_startup.h"

void customization_load() {}

void player_creation_load() {}

void customization_state_init() {}
