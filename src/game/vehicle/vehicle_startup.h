// The vehicles' start-up. For now no table is read: the call exists and
// does nothing. Main thread.
#pragma once

// Loads the vehicle tables, customization, effects and lights.
void vehicle_system_init();

// Releases the vehicle tables and systems at exit. For now nothing.
void vehicle_system_shutdown();
