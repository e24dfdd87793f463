#include "game/controls/input_context.h"

void input_context_reset() {}

void controls_update_input() {}

void input_context_update() {}

void input_context_process() {}

void controls_frame() {}
