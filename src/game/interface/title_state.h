// The title screen, game state 2.
#pragma once

void title_state_register();
/// Draws the title screen's interface for the frame being built.
void title_render_ui();
