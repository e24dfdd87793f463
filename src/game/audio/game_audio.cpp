#include "game/audio/game_audio.h"

// Nothing plays yet, so nothing is started.
void game_audio_init() {}
