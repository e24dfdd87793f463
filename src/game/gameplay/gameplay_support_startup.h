// The small gameplay services' start-up tables (constants, difficulty, quick
// time events, fires, decals, respect). For now no table is read: the calls
// exist and do nothing. Main thread.
#pragma once

// Reads gameplay_constants.xtbl.
void gameplay_constants_load();

// Reads groundfires.xtbl.
void ground_fires_load();

// Reads qte_sequences.xtbl.
void qte_sequences_load();

// Reads difficulty_levels.xtbl.
void difficulty_levels_load();

// Sets up the continuous explosions.
void continuous_explosions_load();

// Sets up the spray decals.
void spray_decals_init();

// Starts three timers of 1,200,000 ms.
void lieutenants_init();

// Sets up the touch combo move lists.
void touch_combo_init();

// Reads radio_activities.xtbl.
void radio_activities_load();

// Reads respect_levels.xtbl and props.xtbl.
void respect_tables_load();
