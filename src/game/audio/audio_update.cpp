#include "game/audio/audio_update.h"

void audio_gameplay_update() {}

void audio_emitters_update() {}

void audio_listener_capture() {}

void radio_update() {}

void vehicle_alarm_update() {}

void audio_listener_frame() {}

void audio_leave_game_event() {}

void game_sounds_stop() {}

void city_load_sound_stop() {}
