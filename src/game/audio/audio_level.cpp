#include "game/audio/audio_level.h"

void audio_level_start() {}

void personas_level_start() {}

void radio_level_start() {}

void audio_emitters_level_start() {}

void audio_level_unload() {}

void personas_level_end() {}
