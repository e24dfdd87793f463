// The HUD at level start and end: GPS, minimap, markers. For now only the calls
// the game core makes exist, and they do nothing. Main thread unless said
// otherwise.
#pragma once

// Clears the GPS and waypoint records. For now nothing.
void gps_level_start();
// Loads the minimap icon images and texts (106 entries). For now nothing.
void minimap_level_start();
// Resets the minimap lists and sets the HUD health-warning flag from the local
// player. For now nothing.
void hud_level_start();
// Unloads the HUD message documents ("hud_msg", "hud_connection_warning" and
// the safe-frame documents), destroys their data groups and clears their
// handles and flags. For now nothing.
void hud_level_end();
// Destroys each of the up to 100 marker objects it created. For now nothing.
void hud_markers_level_end();
// Unlinks every entry of its 11 icon lists. For now nothing.
void minimap_level_end();
