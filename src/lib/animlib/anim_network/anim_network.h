// The animation networks' tables. For now no table is read: the call exists
// and does nothing. Main thread.
#pragma once

// Reads control_filters.xtbl and node_graph_files.xtbl with their node
// graphs.
void anim_network_init();

// Releases the animation tables and networks at exit. For now nothing.
void anim_system_shutdown();
