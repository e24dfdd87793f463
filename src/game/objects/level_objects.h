// Placed level objects as the game core drives them: triggers, placed
// object states, object indicators and photo opportunities. For now only
// the calls the game core makes exist, and they do nothing. Main thread
// only.
#pragma once

// Start-up: reads triggers.xtbl (for now nothing).
void triggers_init();
// Level start: clears the placed objects' three values (for now nothing).
void level_objects_level_start();
// Level start: resets the photo opportunities and reads photo_op.xtbl (for
// now nothing).
void photo_ops_table_load();
// Per pass: trigger volumes and doors (for now nothing).
void trigger_volumes_update();
// Per pass: placed level objects (for now nothing).
void level_objects_update();
// Per pass: object indicators (for now nothing).
void object_indicators_do_frame();
