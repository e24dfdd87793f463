#include "game/ai/ai_data.h"

void ai_data_update() {}

void ai_records_level_start() {}
