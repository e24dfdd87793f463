#include "game/multi/multi_core/multi_ingame.h"

void multi_session_members_entering() {}

void multi_ingame_start() {}

void multi_replication_start() {}

void multi_session_next_state(bool /*city_load*/) {}
