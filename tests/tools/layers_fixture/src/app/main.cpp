// The program uses everything.
#include <cstdio>

#include "game/gamewide/game_state.h"
#include "tools_writer/writer.h"
