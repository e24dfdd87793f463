#include "game/audio/audio_startup.h"

void radio_init() {}

void start_audio_thread() {}

void personas_init() {}
