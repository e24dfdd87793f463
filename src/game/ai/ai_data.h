// Per-human AI data: the records the AI keeps for each human it drives. For
// now only the calls the game core makes exist, and they do nothing. Main
// thread only.
#pragma once

// Per pass (for now nothing).
void ai_data_update();
// Level start: rebuilds the free list of the 1,536 records (for now there
// are none).
void ai_records_level_start();
