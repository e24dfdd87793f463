#include "game/navigation/traffic_lanes.h"

void traffic_lanes_table_load() {}

void traffic_lanes_level_start() {}

void lane_type_fill() {}

void traffic_signals_update() {}
