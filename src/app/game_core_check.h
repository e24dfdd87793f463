// The game core section of the self-check.
#pragma once

#include "app/self_check.h"

/// Reads the gameplay nag tables and the bitmap materials from the content
/// folder; loads the player profile from the user's data folder (writing it
/// on the first run) and prints its path, its options block's version and
/// whether it was converted or kept aside as damaged; prints the game
/// calendar's start date and the date one frame later. Runs after the
/// content section, whose file layer and table pools it uses.
void check_game_core(check_counter& c);
/// The sample display.ini beside the program (in `folder`) and the
/// interface's sample fonts, registered into `fonts`.
class v_allocator;
void check_display(check_counter& c, const char* folder, v_allocator* fonts);
