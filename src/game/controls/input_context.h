// Control contexts: which set of bindings the player's input goes to. For now
// only the calls the game core makes exist, and they do nothing. Main thread
// unless said otherwise.
#pragma once

// Resets the input context system (current context 1, stack emptied). For now
// nothing.
void input_context_reset();
// Polls the bound control actions once a main-loop pass while the window is
// active. For now no action is bound to a handler, so there is nothing to
// poll.
void controls_update_input();
// Per pass: the control context switch (for now nothing).
void input_context_update();
// Per pass, late: the current control context (for now nothing).
void input_context_process();
// The controls' frame side, after the hand-over (for now nothing).
void controls_frame();
