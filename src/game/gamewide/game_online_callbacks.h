// The game's handlers for the online services' status changes. For now no
// handler is registered: the call exists and does nothing. Main thread.
#pragma once

// Registers the online-status handler and the profile sign-in handler.
void game_online_callbacks_register();
