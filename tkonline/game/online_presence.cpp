#include "tkonline/ovra/online_presence.h"

void online_respect_report(int32_t /*level*/) {}

void online_game_leaving() {}
