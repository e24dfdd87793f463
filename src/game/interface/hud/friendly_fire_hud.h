// The friendly-fire indicator of the co-op lobby: the lobby's document
// reads the setting from the data item "murrow_pell_data". For now there
// are no UI data items: whether the item exists and its value 0 are kept
// here. Main thread only.
#pragma once

#include <cstdint>

// The lobby opened: the item is made again with value 0 the setting
// unchanged (0 off, 1 on, 2 light).
void friendly_fire_hud_show();
// The lobby closed: the item goes.
void friendly_fire_hud_hide();
// After the setting changed and its message was shown: while the item
// exists, value 0 becomes the setting remapped as the lobby's document
// reads it after a change (0 gives 2, 2 gives 1, anything else 0).
void friendly_fire_hud_update();

// Value 0 of the item; -1 while there is none.
int32_t friendly_fire_hud_value();
