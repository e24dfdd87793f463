// The notoriety tables the gameplay start-up loads. For now no table is read:
// the calls exist and do nothing. Main thread.
#pragma once

// Reads notoriety.xtbl and notoriety_levels.xtbl.
void notoriety_tables_load();

// Reads roadblock_notoriety.xtbl.
void roadblock_notoriety_init();

// Reads ambient_traffic_events.xtbl.
void ambient_traffic_events_init();
