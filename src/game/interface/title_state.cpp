#include "game/interface/title_state.h"

// For now the title registers nothing and draws nothing.
void title_state_register() {}
void title_render_ui() {}
