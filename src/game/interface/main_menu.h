// The main menu's notices as other subsystems raise them. For now the menu
// is not built: the flag is only recorded.
#pragma once

// Asks the main menu to show that the wave-survival content is missing (the
// menu clears the flag once shown).
void main_menu_missing_wave_content(bool flag);
bool main_menu_missing_wave_content_pending();
