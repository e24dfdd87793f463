#include "game/spawning/spawn_startup.h"

void distant_vehicles_load_tables() {}

void distant_peds_load_tables() {}

void spawn_system_init() {}

void notoriety_spawn_load() {}

void action_node_templates_load() {}

void roadblock_tables_load() {}

void homies_load_table() {}
