#include "game/multi/multi_game/multi_wait.h"

void multi_wait_cancel_all() {}
