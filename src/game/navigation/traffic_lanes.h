// Traffic lanes and signals. For now only the calls the game core makes
// exist, and they do nothing. Main thread only.
#pragma once

// Start-up: reads traffic_lanes.xtbl (for now nothing).
void traffic_lanes_table_load();
// Level start: resets the lane states and counts (for now nothing).
void traffic_lanes_level_start();
// Level start: rebuilds the lane records through the "temp traffic pool"
// (for now nothing).
void lane_type_fill();
// Per pass: traffic signals and lanes (for now nothing).
void traffic_signals_update();
