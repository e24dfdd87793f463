// The mover system as the object system calls it. For now movers keep no
// lists: nothing to clear or set up.
#pragma once

// Clears the mover state when the level's objects go.
void general_movers_clear();
// Sets the mover system up for the next level.
void general_movers_setup();
