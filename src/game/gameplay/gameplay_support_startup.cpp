#include "game/gameplay/gameplay_support_startup.h"

void gameplay_constants_load() {}

void ground_fires_load() {}

void qte_sequences_load() {}

void difficulty_levels_load() {}

void continuous_explosions_load() {}

void spray_decals_init() {}

void lieutenants_init() {}

void touch_combo_init() {}

void radio_activities_load() {}

void respect_tables_load() {}
