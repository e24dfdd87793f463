#include "game/char_info/character_update.h"

void character_assets_update(bool /*paused*/) {}

void cloth_jobs_kick() {}

void cloth_jobs_finish() {}

void character_frame() {}
