#include "game/gameplay/notoriety/notoriety_update.h"

void followers_update() {}

void spray_update() {}

void gameplay_support_update() {}

void notoriety_spawn_update() {}

void gameplay_support_update_2() {}

void ground_fires_update() {}

void notoriety_update() {}
