#include "game/gameplay/notoriety/notoriety_startup.h"

void notoriety_tables_load() {}

void roadblock_notoriety_init() {}

void ambient_traffic_events_init() {}
