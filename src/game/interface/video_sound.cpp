#include "game/interface/video_sound.h"

// No video player yet: nothing to route.
void video_set_sound_system() {}
