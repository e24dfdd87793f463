#include "game/spawning/spawn_update.h"

void spawn_system_update() {}

void distant_spawn_update() {}

void followers_update_abandon() {}

void spawn_post_update() {}

void spawning_frame() {}
