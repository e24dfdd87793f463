#include "game/ai/ai_behaviours.h"

void combat_actions_load() {}

void horde_effects_init() {}

void ai_behaviours_level_start() {}

void ai_behaviours_update() {}

void ai_idle_update() {}
