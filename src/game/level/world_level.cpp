#include "game/level/world_level.h"

void world_slots_level_start() {}

void world_stream_level_start() {}

void world_counts_level_start() {}

void world_bounds_reset() {}

void world_record_lists_level_start() {}

void world_zone_table_level_start() {}

void world_record_lists_level_end() {}

void world_entries_level_end() {}

void world_layout_level_end() {}
