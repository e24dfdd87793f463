// Player creation: the screen where the player makes the character. For
// now there is no screen: only its two marks are kept, the entry that is
// active and the flag that a creation is pending. Main thread only.
#pragma once

// Clears the active entry and, with `refresh`, refreshes its record (for
// now there is no record to refresh).
void player_creation_close(bool refresh);
// Clears the pending flag.
void player_creation_flag_clear();

// ---- for tests ----
bool player_creation_active();
bool player_creation_pending();
void player_creation_marks_set(bool active, bool pending);
