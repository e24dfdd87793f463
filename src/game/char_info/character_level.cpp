#include "game/char_info/character_level.h"

void character_records_level_start() {}

void character_pool_level_reset() {}

void character_instance_level_reset() {}
