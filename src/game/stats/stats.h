// The stat rows and the two stats pages of the player profile. For now
// there are no stat rows: an update is only counted per row, reading the
// pages walks their entries (rewriting the pages when one claims more bytes
// than it has), and writing leaves both pages empty. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t STAT_ROW_COUNT = 217;

// Applies a value (the row's own type) to a stat row.
void stat_update(int32_t row, const void* value);
// Feeds the entries of the profile's stats pages back to the rows; a page
// whose entries cannot be read is rewritten.
void stats_read_from_profile();
// Rewrites both stats pages of a valid profile from the rows and requests a
// save of the profile.
void stats_write_to_profile();
// Whether a read found the pages damaged (they were reset) and the player
// has not been told yet.
bool stats_damaged();
// Tells the player once, when no cutscene plays, that the stats were
// damaged and reset; the flag is then cleared.
void stats_show_damaged_notice();
// The dialog of that notice (the profile loader shows it too).
void stats_damaged_dialog_show();

// ---- for tests ----
// Updates of a row since the last reset; entries seen by the last read.
uint32_t stat_update_count(int32_t row);
uint32_t stats_entries_read();
void stats_reset_record();
void stats_damaged_set(bool damaged);
