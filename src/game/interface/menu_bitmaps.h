// The menu and controller-button bitmaps of the interface. For now none is
// loaded: the call exists and does nothing. Main thread.
#pragma once

// Loads the menu and controller-button bitmaps.
void ui_menu_bitmaps_load();
