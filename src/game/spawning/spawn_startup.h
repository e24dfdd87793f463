// The spawning tables the gameplay start-up loads. For now no table is read:
// the calls exist and do nothing. Main thread.
#pragma once

// Loads the distant vehicle tables.
void distant_vehicles_load_tables();

// Loads the distant pedestrian tables.
void distant_peds_load_tables();

// Loads the spawn tables.
void spawn_system_init();

// Reads notoriety_spawn.xtbl.
void notoriety_spawn_load();

// Reads action_nodes.xtbl.
void action_node_templates_load();

// Reads roadblock_layouts.xtbl.
void roadblock_tables_load();

// Reads homies.xtbl.
void homies_load_table();
