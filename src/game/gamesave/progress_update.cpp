#include "game/gamesave/progress_update.h"

void save_in_progress() {}

void save_system_update() {}

void progression_update() {}

void garage_update() {}

void rewards_update() {}

void cheats_update() {}

void progress_message_show(int32_t /*message*/, int32_t /*ms*/) {}

void save_reread_for_join() {}
