#include "game/gameplay/notoriety/notoriety_level.h"

void notoriety_levels_level_start() {}

void gameplay_support_lists_level_start() {}

void notoriety_records_level_start() {}

void difficulty_level_start() {}

void notoriety_level_start() {}

void gameplay_support_flags_level_start() {}

void notoriety_tables_level_start() {}

void notoriety_counts_level_start() {}

void notoriety_timers_level_start() {}

void notoriety_values_level_start() {}

void gameplay_support_level_end() {}

void notoriety_sync_level_end() {}

void notoriety_phantoms_level_end() {}
