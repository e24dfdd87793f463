// The player controls' start-up. For now no table is read: the calls exist
// and do nothing. Main thread.
#pragma once

// Reads control_binding_sets.xtbl and control_schemes.xtbl.
void controls_init();

// Resets the two controller records.
void controls_reset();

// Resets the controls timestamp.
void controls_timer_reset();
