// The front end's sign-in flow. For now there is no sign-in: the machine's
// one local user is taken as signed in from the start.
#pragma once

// True once the front end's sign-in flow has a user at the title screen.
bool frontend_user_ready();
