#include "game/interface/video_state.h"

// For now state 7 is not registered.
void video_state_register() {}
