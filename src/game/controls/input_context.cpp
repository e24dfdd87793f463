#include "game/controls/input_context.h"

void input_context_reset() {}

void controls_update_input() {}
